/*
 * Checks the catalogue readers against enciphered files that a CatalogueHome stores in its CFG
 * folder. The fixture stores a derivates catalogue and reads it with ReadDerivates. Each later
 * ReadCatalogue call receives the kept derivate list, which it uses to accept entries that name a
 * derivate and to copy derivate settings onto them. The tests cover which entries each kind of
 * catalogue keeps, how fields, infos and rules are filled, and what is written to ISO.ini. They
 * also cover the statuses for missing, undecipherable and damaged files; the last two are shown to
 * the person and set aside as .bak.
 */
#include "catalogue/catalogue_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "catalogue/cipher.h"

#include "app/settings.h"
#include "catalogue/service_links.h"
#include "catalogue_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Three derivates with supporto w, W and l, of which only the first two are expected to be kept.
// Live_DER also carries a DirEstrazione rule. Plain_DER wraps its rules in a rules element instead
// of regole, which shows that the reader takes the children of whatever the first child element
// is.
constexpr const char* kDerivates = R"(<?xml version="1.0" encoding="utf-8"?>
<derivates date="2026-11-30-08:15">
  <derivata name="Live_DER" supporto="w">
    <regole>
      <regola name="Extract">x|live|DirEstrazione</regola>
      <regola name="DirEstrazione">ignored by entries</regola>
      <regola name="CreaPersistenza">persistence|1|1</regola>
    </regole>
  </derivata>
  <derivata name="Plain_DER" supporto="W">
    <rules><regola name="CopyImage">DirEstrazione/image.iso</regola></rules>
  </derivata>
  <derivata name="Mac_DER" supporto="l">
    <regole><regola name="Extract">x|boot</regola></regole>
  </derivata>
</derivates>
)";

// Entries that test acceptance: which ones a category catalogue keeps.
constexpr const char* kAcceptanceEntries = R"(
  <software ID="s-1" name="only l" supporto="l"/>
  <software ID="s-2" name="upper W" supporto="lW"/>
  <software ID="s-3" name="known derivate" derivata="Live_DER" supporto="l"/>
  <software ID="s-4" name="unknown derivate" derivata="Nope_DER" supporto="l"/>
  <software ID="s-5" name="derivate not for us" derivata="Mac_DER"/>
  <software ID="s-6" name="no supporto"/>
)";

// Keeps list order, so one comparison checks both which entries were kept and the order they came
// in.
std::vector<std::string> Ids(const SoftwareList& list) {
  std::vector<std::string> ids;
  for (const auto& s : list) ids.push_back(s.ID);
  return ids;
}

// Every test starts with the derivates catalogue stored and read successfully. derivates_ is the
// list handed to later ReadCatalogue calls, so entries naming Live_DER or Plain_DER can be
// recognised as derivates.
class CatalogueReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.Store("QIX_DER.xml", kDerivates);
    CatalogueRead read = ReadDerivates(home_.ctx);
    ASSERT_EQ(read.status, CatalogueStatus::kRead);
    derivates_ = read.entries;
  }
  CatalogueHome home_;
  SoftwareList derivates_;
};

TEST_F(CatalogueReaderTest, DerivatesKeepOnlyWAndAllTheirRules) {
  CatalogueRead read = ReadDerivates(home_.ctx);
  // The date attribute becomes the version by turning the dash before the time into a space and
  // each colon into a dot, the same conversion CatalogueVersion shows at the end of this file.
  EXPECT_EQ(read.version, "2026-11-30 08.15");
  // Mac_DER has only supporto l, so it is dropped; Plain_DER's upper-case W is accepted like the
  // lower-case w.
  ASSERT_EQ(Ids(derivates_).size(), 2u);
  const Software& live = derivates_[0];
  EXPECT_EQ(live.Name, "Live_DER");
  // True for Live_DER, which has a CreaPersistenza rule, and false for Plain_DER, which has none;
  // the rule still stays in Rules, which is why three rules remain.
  EXPECT_TRUE(live.CreaPersistenza);
  ASSERT_EQ(live.Rules.size(), 3u);  // value names stay rules in a derivate
  EXPECT_EQ(live.Rules[0].Name, "Extract");
  EXPECT_EQ(live.Rules[0].Value, "x|live|DirEstrazione");
  EXPECT_EQ(live.Rules[1].Name, "DirEstrazione");
  // Unlike a catalogue entry, a derivate does not move a DirEstrazione rule into its field: the
  // rule stays in Rules and the field stays empty.
  EXPECT_TRUE(live.DirEstrazione.empty());
  // The rules are the first child element's children, whatever its name.
  EXPECT_EQ(derivates_[1].Name, "Plain_DER");
  ASSERT_EQ(derivates_[1].Rules.size(), 1u);
  EXPECT_EQ(derivates_[1].Rules[0].Value, "DirEstrazione/image.iso");
  EXPECT_FALSE(derivates_[1].CreaPersistenza);
}

// The same six entries are stored once in a category catalogue and once in an extra catalogue, so
// the only difference between the two reads is the kind of catalogue.
TEST_F(CatalogueReaderTest, AcceptanceInCategoryAndExtraCatalogues) {
  home_.Store("QIX_LNX.xml",
              std::string("<catalogue date=\"2026-12-01-10:30\">") + kAcceptanceEntries + "</catalogue>");
  home_.Store("QIX_EXT.xml", std::string("<extra>") + kAcceptanceEntries + "</extra>");

  CatalogueRead lnx = ReadCatalogue(home_.ctx, "QIX_LNX.xml", derivates_);
  EXPECT_EQ(lnx.status, CatalogueStatus::kRead);
  EXPECT_EQ(lnx.version, "2026-12-01 10.30");
  // The category catalogue keeps s-2 for its W and s-3 because Live_DER is in derivates_. It drops
  // s-1 (only l), s-4 (unknown derivate), s-5 (Mac_DER was not kept) and s-6 (no supporto).
  EXPECT_EQ(Ids(lnx.entries), (std::vector<std::string>{"s-2", "s-3"}));
  const Software& derived = lnx.entries[1];
  EXPECT_TRUE(derived.IsDerivate);
  EXPECT_EQ(derived.Derivata, "Live_DER");
  EXPECT_TRUE(derived.CreaPersistenza);  // from its derivate
  EXPECT_FALSE(lnx.entries[0].IsDerivate);
  // SourceFile records which catalogue each entry was read from.
  for (const auto& s : lnx.entries) EXPECT_EQ(s.SourceFile, "QIX_LNX.xml");

  CatalogueRead extra = ReadCatalogue(home_.ctx, "QIX_EXT.xml", derivates_);
  // A root element without a date attribute gives an empty version.
  EXPECT_EQ(extra.version, "");
  // The extra catalogue keeps every entry in file order, whatever its supporto or derivate.
  EXPECT_EQ(Ids(extra.entries), (std::vector<std::string>{"s-1", "s-2", "s-3", "s-4", "s-5", "s-6"}));
  EXPECT_FALSE(extra.entries[3].IsDerivate);  // an unknown derivate is not taken
  EXPECT_TRUE(extra.entries[3].Derivata.empty());
}

TEST_F(CatalogueReaderTest, EntryFieldsInfosAndRules) {
  // One entry carries every attribute, info and named rule the reader maps to a field; a second
  // entry ends its categories with an empty one.
  home_.Store("QIX_UTI.xml", R"(<catalogue date="2026-12-01-10:30">
  <software ID="s-uti-1" name="Tool" nameISO="tool-*.iso" version="2.1" disp="ui" supporto="w" tipo="Utility">
    <infos>
      <info name="TextHelp">Help &amp; more</info>
      <info name="LinkDownload">https://example.org/tool.iso</info>
      <info name="LinkHome">https://example.org/</info>
      <info name="Note">a note</info>
      <info name="Categoria">data RECOVERY</info>
      <info name="Categoria"></info>
      <info name="Categoria">rescue  tools</info>
    </infos>
    <regole>
      <regola name="DirEstrazione">tool</regola>
      <regola name="Extract">x|boot|tool</regola>
      <regola name="NomeSoftware">tool64</regola>
      <regola name="NomeBCD">BCD1</regola>
      <regola name="NomeWim">boot.wim</regola>
      <regola name="NomeMenuPE">Tool PE</regola>
      <regola name="CreaPersistenza">persistence|1|1</regola>
      <regola cmd="PathMenuUSB">name_software|LINUX /memdisk|INITRD /tool/tool.iso|iso raw</regola>
    </regole>
  </software>
  <software ID="s-uti-2" name="Other" supporto="w">
    <infos>
      <info name="Categoria">first</info>
      <info name="Categoria"></info>
    </infos>
  </software>
</catalogue>)");
  CatalogueRead read = ReadCatalogue(home_.ctx, "QIX_UTI.xml", derivates_);
  ASSERT_EQ(read.entries.size(), 2u);
  const Software& s = read.entries[0];
  EXPECT_EQ(s.ID, "s-uti-1");
  EXPECT_EQ(s.Name, "Tool");
  EXPECT_EQ(s.NameISO, "tool-*.iso");
  EXPECT_EQ(s.Version, "2.1");
  EXPECT_TRUE(s.HasTipo);
  EXPECT_EQ(s.Tipo, "Utility");
  // The XML entity arrives decoded, as a plain ampersand.
  EXPECT_EQ(s.TextHelp, "Help & more");
  EXPECT_EQ(s.LinkDownload, "https://example.org/tool.iso");
  EXPECT_EQ(s.LinkHome, "https://example.org/");
  EXPECT_EQ(s.Note, "a note");
  // An empty category clears the flag; a later one sets it again.
  EXPECT_TRUE(s.HasCategory);
  // Each category is title-cased, so 'data RECOVERY' becomes 'Data Recovery'. The inner double
  // blank in 'rescue  tools' is kept, and the empty category adds no item.
  EXPECT_EQ(s.Categories, (std::vector<std::string>{"Data Recovery", "Rescue  Tools"}));
  // For s-uti-2 the last Categoria is empty, so HasCategory ends false even though 'First' is
  // still in Categories.
  EXPECT_FALSE(read.entries[1].HasCategory);
  EXPECT_EQ(read.entries[1].Categories, (std::vector<std::string>{"First"}));

  // Rules named DirEstrazione, NomeSoftware, NomeBCD, NomeWim and NomeMenuPE fill their fields and
  // are left out of Rules. Of the eight rules only Extract, CreaPersistenza and PathMenuUSB
  // remain, in file order.
  EXPECT_EQ(s.DirEstrazione, "tool");
  EXPECT_EQ(s.NomeSoftware, "tool64");
  EXPECT_EQ(s.NomeBCD, "BCD1");
  EXPECT_EQ(s.NomeWim, "boot.wim");
  EXPECT_EQ(s.NomeMenuPE, "Tool PE");
  // Set by the CreaPersistenza rule, which unlike the name rules also stays in Rules.
  EXPECT_TRUE(s.CreaPersistenza);
  ASSERT_EQ(s.Rules.size(), 3u);
  EXPECT_EQ(s.Rules[0].Name, "Extract");
  EXPECT_EQ(s.Rules[0].Value, "x|boot|tool");
  EXPECT_EQ(s.Rules[1].Name, "CreaPersistenza");
  // The rule name is the first attribute's value whatever the attribute is called.
  EXPECT_EQ(s.Rules[2].Name, "PathMenuUSB");
  EXPECT_EQ(s.Rules[2].Value, "name_software|LINUX /memdisk|INITRD /tool/tool.iso|iso raw");
}

// Rule values are deciphered in batches: entries with many long rules keep every value
// in its place and order, and a value field named twice keeps the last value, an empty
// one included.
TEST_F(CatalogueReaderTest, ManyRulesKeepTheirValuesAndTheLastFieldValueCounts) {
  std::string xml = "<catalogue date=\"2026-12-01-10:00\">\n";
  // Thirty entries of forty CopyImage rules each give 1200 values. Each value carries its entry
  // and rule number, so a value put back into another slot fails the comparison.
  for (int e = 0; e < 30; ++e) {
    xml += "<software ID=\"s-" + std::to_string(e) + "\" name=\"n\" supporto=\"w\"><regole>\n";
    xml += "<regola name=\"DirEstrazione\">first" + std::to_string(e) + "</regola>\n";
    for (int r = 0; r < 40; ++r)
      xml += "<regola name=\"CopyImage\">entry " + std::to_string(e) + " rule " + std::to_string(r) +
             " with a value long enough for several pieces</regola>\n";
    // Even entries name the field again with a value, odd ones with nothing.
    xml += "<regola name=\"DirEstrazione\">" + (e % 2 == 0 ? "last" + std::to_string(e) : "") + "</regola>\n";
    xml += "</regole></software>\n";
  }
  xml += "</catalogue>\n";
  home_.Store("QIX_UTI.xml", xml);
  CatalogueRead read = ReadCatalogue(home_.ctx, "QIX_UTI.xml", derivates_);
  ASSERT_EQ(read.status, CatalogueStatus::kRead);
  ASSERT_EQ(read.entries.size(), 30u);
  for (int e = 0; e < 30; ++e) {
    const Software& s = read.entries[static_cast<size_t>(e)];
    // Even entries expect 'last' plus the number; odd ones expect an empty string, because the
    // later empty value still replaces 'first' plus the number.
    EXPECT_EQ(s.DirEstrazione, e % 2 == 0 ? "last" + std::to_string(e) : "") << e;
    // Both DirEstrazione rules fill the field and are left out of Rules, leaving exactly the forty
    // CopyImage rules.
    ASSERT_EQ(s.Rules.size(), 40u);
    for (int r = 0; r < 40; ++r) {
      ASSERT_EQ(s.Rules[static_cast<size_t>(r)].Name, "CopyImage");
      ASSERT_EQ(s.Rules[static_cast<size_t>(r)].Value, "entry " + std::to_string(e) + " rule " + std::to_string(r) +
                                                           " with a value long enough for several pieces");
    }
  }
}

TEST_F(CatalogueReaderTest, DispGoesIntoIsoIni) {
  // The disp letters decide the ISO.ini record. Only u is recorded under NotISO, only i under
  // NotUSB, and both letters together under neither section.
  home_.Store("QIX_AVR.xml", R"(<catalogue date="2026-12-01-10:30">
  <software ID="s-u" disp="u" supporto="w"/>
  <software ID="s-i" disp="i" supporto="w"/>
  <software ID="s-ui" disp="ui" supporto="w"/>
  <software ID="s-dropped" disp="i" supporto="l"/>
</catalogue>)");
  ASSERT_EQ(ReadCatalogue(home_.ctx, "QIX_AVR.xml", derivates_).entries.size(), 3u);
  Settings iso_ini(home_.ctx.cfg() / "ISO.ini");
  EXPECT_EQ(iso_ini.ReadString("NotISO", "s-u"), "u");
  EXPECT_EQ(iso_ini.ReadString("NotUSB", "s-i"), "i");
  // s-dropped is left out of the entries for its supporto l, yet it still gets its NotUSB key, so
  // the ISO.ini record does not depend on the entry being kept.
  EXPECT_EQ(iso_ini.ReadString("NotUSB", "s-dropped"), "i");
  EXPECT_FALSE(iso_ini.HasKey("NotISO", "s-ui"));
  EXPECT_FALSE(iso_ini.HasKey("NotUSB", "s-ui"));
  EXPECT_FALSE(iso_ini.HasKey("NotUSB", "s-u"));
}

// A missing file is not an error: status kMissing, nothing that ends the program, no entries and
// no message shown.
TEST_F(CatalogueReaderTest, MissingFileIsAnEmptyList) {
  CatalogueRead read = ReadCatalogue(home_.ctx, "QIX_WIN.xml", derivates_);
  EXPECT_EQ(read.status, CatalogueStatus::kMissing);
  EXPECT_FALSE(read.MustEnd());
  EXPECT_TRUE(read.entries.empty());
  EXPECT_TRUE(home_.ui.messages.empty());
}

// A plain XML file, or one enciphered under another key, is "cripted with unknown key":
// it is shown, copied to ".bak" (over an older copy) and removed, and the program must end.
TEST_F(CatalogueReaderTest, UndecipherableFileIsSetAsideAndEndsTheProgram) {
  const std::string plain = R"(<?xml version="1.0" encoding="utf-8"?>
<catalogue date="2026-12-01-10:30"><software ID="s-1" supporto="w"/></catalogue>
)";
  struct Case {
    const char* file;
    const char* bak;
    bool use_other_key;
  } cases[] = {{"QIX_AVR.xml", "QIX_AVR.bak", false}, {"QIX_SOF.xml", "QIX_SOF.bak", true}};
  for (const auto& c : cases) {
    fs::path file = home_.ctx.cfg() / c.file;
    std::string content = plain;
    // The second case enciphers the same XML under another key by swapping ctx.catalogue_key
    // around Store and restoring it before the read. The stored bytes are kept to compare with the
    // .bak.
    if (c.use_other_key) {
      std::string key = home_.ctx.catalogue_key;
      home_.ctx.catalogue_key = "another-key-1234";
      home_.Store(c.file, plain);
      home_.ctx.catalogue_key = key;
      content = *ReadText(file);
    } else {
      WriteText(file, plain);
    }
    // A .bak from an earlier run is put in place to check that the set-aside copy replaces it.
    WriteText(home_.ctx.cfg() / c.bak, "older copy");
    home_.ui.messages.clear();

    // QIX_SOF.xml goes through ReadUsefulSoftware and the other file through ReadCatalogue, so
    // both readers are checked for the same reaction.
    CatalogueRead read = std::string(c.file) == "QIX_SOF.xml" ? ReadUsefulSoftware(home_.ctx, c.file)
                                                              : ReadCatalogue(home_.ctx, c.file, derivates_);
    EXPECT_EQ(read.status, CatalogueStatus::kUnknownKey);
    EXPECT_TRUE(read.MustEnd());
    EXPECT_TRUE(read.entries.empty());
    ASSERT_EQ(home_.ui.messages.size(), 1u);
    EXPECT_EQ(home_.ui.messages[0].text, std::string("File ") + c.file + " is cripted with unknown key");
    EXPECT_FALSE(fs::exists(file));
    // The .bak holds exactly the bytes that were found, plain or enciphered, and the original file
    // is gone.
    EXPECT_EQ(ReadText(home_.ctx.cfg() / c.bak), content);
  }
}

// One bad byte in a stored line, in the line itself or in a rule value it carries, stops
// the start-up with the file and the line named; the file is kept as ".bak" as an
// undecipherable one is, instead of the rule on that line silently disappearing.
TEST_F(CatalogueReaderTest, ADamagedLineNamesFileAndLineAndEndsTheProgram) {
  const std::string plain = R"(<catalogue date="2026-12-01-10:30">
  <software ID="s-1" name="One" supporto="w">
    <regole>
      <regola name="Extract">x|casper|live</regola>
      <regola name="PathMenuUSB">name_software|LINUX /live/vmlinuz|APPEND boot=casper</regola>
    </regole>
  </software>
</catalogue>)";
  // A Cipher on the catalogue key lets the test take one stored line apart and build it again.
  const Cipher cipher(home_.ctx.catalogue_key);
  // Stored line 6 holds the PathMenuUSB rule.
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> damage;  // of the stored line
  } cases[] = {
      {"a hex digit changed",
       [](std::string l) {
         // The first three cases damage character 7 of the stored line: it is swapped between F
         // and E, replaced by a G, or removed.
         l[7] = l[7] == 'F' ? 'E' : 'F';
         return l;
       }},
      {"a byte that is no hex digit",
       [](std::string l) {
         l[7] = 'G';
         return l;
       }},
      {"a digit missing", [](std::string l) { return l.erase(7, 1); }},
      {"the rule value damaged inside a sound line",
       [&](const std::string& l) {
         // Deciphers the line, changes the fourth character of the rule value that follows the
         // first '>', and enciphers the whole text again. Only the value carried inside the line
         // is damaged.
         std::string text = cipher.Decipher(l);
         size_t value = text.find('>') + 1;
         text[value + 3] = text[value + 3] == 'A' ? 'B' : 'A';
         return cipher.Encipher(text);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    home_.Store("QIX_LNX.xml", plain);
    fs::path file = home_.ctx.cfg() / "QIX_LNX.xml";
    std::string stored = *ReadText(file);
    std::vector<std::string> lines;
    // The stored file is split into lines at each CRLF; rejoining them below with CRLF rebuilds
    // the file with only the sixth line changed.
    for (size_t at = 0; at < stored.size();) {
      size_t end = stored.find("\r\n", at);
      lines.push_back(stored.substr(at, end - at));
      at = end + 2;
    }
    ASSERT_GE(lines.size(), 6u);
    // Confirms that index 5, the sixth stored line, holds the PathMenuUSB rule before it is
    // damaged.
    ASSERT_NE(cipher.Decipher(lines[5]).find("PathMenuUSB"), std::string::npos);
    lines[5] = c.damage(lines[5]);
    std::string damaged;
    for (const auto& l : lines) damaged += l + "\r\n";
    WriteText(file, damaged);
    home_.ui.messages.clear();

    CatalogueRead read = ReadCatalogue(home_.ctx, "QIX_LNX.xml", derivates_);
    EXPECT_EQ(read.status, CatalogueStatus::kDamagedLine);
    EXPECT_TRUE(read.MustEnd());
    EXPECT_EQ(read.damaged_line, 6u);
    EXPECT_TRUE(read.entries.empty());
    ASSERT_EQ(home_.ui.messages.size(), 1u);
    EXPECT_EQ(home_.ui.messages[0].text, "File QIX_LNX.xml is damaged at line 6");
    EXPECT_NE(home_.CriticalLog().find("File QIX_LNX.xml is damaged at line 6"), std::string::npos);
    EXPECT_FALSE(fs::exists(file));
    // The .bak holds the whole damaged file, not just the bad line.
    EXPECT_EQ(ReadText(home_.ctx.cfg() / "QIX_LNX.bak"), damaged);
  }
  // The sound file reads whole.
  home_.Store("QIX_LNX.xml", plain);
  CatalogueRead read = ReadCatalogue(home_.ctx, "QIX_LNX.xml", derivates_);
  ASSERT_EQ(read.status, CatalogueStatus::kRead);
  ASSERT_EQ(read.entries.size(), 1u);
  // Both rules come back when nothing is damaged, so each case above fails because of its damage
  // alone.
  EXPECT_EQ(read.entries[0].Rules.size(), 2u);
}

TEST_F(CatalogueReaderTest, UsefulSoftwareTakesEveryEntry) {
  // A useful-software catalogue keeps every entry, even one with supporto l. It maps nameFile into
  // NameISO and leaves the Note info unread.
  home_.Store("QIX_SOF_my.xml", R"(<softeng date="2026-10-02-23:59">
  <software ID="s-sofmy-ISO-0" name="Editor" nameFile="editor.exe" version="8.7">
    <infos>
      <info name="TextHelp">An editor</info>
      <info name="LinkDownload">https://example.org/editor.exe</info>
      <info name="LinkHome">https://example.org/</info>
      <info name="Categoria">text EDITOR</info>
      <info name="Note">not read</info>
    </infos>
  </software>
  <software ID="s-sofmy-ISO-1" name="Player" nameFile="player.exe" supporto="l"/>
</softeng>)");
  CatalogueRead read = ReadUsefulSoftware(home_.ctx, "QIX_SOF_my.xml");
  EXPECT_EQ(read.version, "2026-10-02 23.59");
  ASSERT_EQ(Ids(read.entries), (std::vector<std::string>{"s-sofmy-ISO-0", "s-sofmy-ISO-1"}));
  const Software& s = read.entries[0];
  EXPECT_EQ(s.NameISO, "editor.exe");
  EXPECT_EQ(s.Version, "8.7");
  EXPECT_EQ(s.TextHelp, "An editor");
  EXPECT_EQ(s.Categories, (std::vector<std::string>{"Text Editor"}));
  EXPECT_TRUE(s.Note.empty());
  EXPECT_EQ(s.SourceFile, "QIX_SOF_my.xml");
}

// TitleCase raises the first letter of each blank-separated word and lowers the other ASCII
// letters. A leading blank stays, a word starting with a digit is unchanged, and letters outside
// ASCII keep their case, as in 'SÌ'.
TEST(CatalogueTextTest, TitleCaseAndVersion) {
  struct {
    const char* in;
    const char* out;
  } titles[] = {{"antivirus", "Antivirus"},       {"DATA recovery", "Data Recovery"}, {" lead blank", " Lead Blank"},
                {"x86_64 tools", "X86_64 Tools"}, {"perché SÌ", "Perché SÌ"},         {"", ""}};
  for (const auto& t : titles) EXPECT_EQ(TitleCase(t.in), t.out) << t.in;
  struct {
    const char* in;
    const char* out;
  } versions[] = {{"2026-12-01-10:30", "2026-12-01 10.30"},
                  {"2026-12-01-10:30:15", "2026-12-01 10.30.15"},
                  {"2026-12-01", "2026-12-01"},
                  {"", ""}};
  for (const auto& v : versions) EXPECT_EQ(CatalogueVersion(v.in), v.out) << v.in;
}

TEST(ServiceLinksTest, NamesAndValues) {
  CatalogueHome home;
  // Before QIX.xml is stored the status is kMissing.
  EXPECT_EQ(ReadServiceLinks(home.ctx).status, CatalogueStatus::kMissing);
  home.Store("QIX.xml", R"(<qix date="2026-12-01-10:00">
  <item name="release_velmo">1.2.3</item>
  <item name="link_changelog">https://example.org/changes</item>
  <item name="something_new">kept</item>
</qix>)");
  // Each item's name attribute keys its text. Named accessors return an empty string for an absent
  // item, and Get reaches names that have no accessor.
  ServiceLinks links = ReadServiceLinks(home.ctx);
  EXPECT_EQ(links.status, CatalogueStatus::kRead);
  EXPECT_EQ(links.version, "2026-12-01 10.00");
  EXPECT_EQ(links.release_velmo(), "1.2.3");
  EXPECT_EQ(links.link_changelog(), "https://example.org/changes");
  EXPECT_EQ(links.link_mail(), "");
  EXPECT_EQ(links.Get("something_new"), "kept");
}

}  // namespace
}  // namespace velmo
