// The person's own entries: Extra entries and their rule templates, clash codes and
// identifiers, Useful software, Windows copies and the three "Delete"s, read back with
// the program's own catalogue readers.

#include "catalogue/user_entries.h"

#include <gtest/gtest.h>

#include <regex>

#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_fixture.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/selection.h"
#include "catalogue/state_files.h"
#include "catalogue/user_entry_forms.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using namespace extra_templates;

// Stored before each test, because ReadExtra and LoadPage read the derivates first to resolve an
// entry's derivata.
constexpr const char* kDerivates = R"(<?xml version="1.0" encoding="utf-8"?>
<derivates date="2026-12-01-10:00">
  <derivata name="Ubuntu_DER" supporto="w"><regole><regola name="Extract">x|casper|DirEstrazione</regola></regole></derivata>
  <derivata name="Windows_installer_DER" supporto="w"><regole><regola name="Extract">x|sources</regola></regole></derivata>
</derivates>)";

// Three Windows entries: an installer with NomeSoftware and NomeBCD rules that copies are built
// from, an XP entry whose derivata is not in the derivates file, and a PE entry with neither rules
// nor derivata.
constexpr const char* kWindows = R"(<?xml version="1.0" encoding="utf-8"?>
<catalogue date="2026-12-01-10:00">
  <software ID="s-win-INS-0100-01" name="Windows 10 Installer" nameISO="Win10.iso" version="22H2" derivata="Windows_installer_DER" supporto="w">
    <regole><regola name="DirEstrazione">WIN10|WIN10</regola><regola name="NomeSoftware">win10</regola><regola name="NomeBCD">BCD10</regola></regole>
  </software>
  <software ID="s-win-XP-0001-01" name="Windows XP" nameISO="xp.iso" derivata="WindowsXP" supporto="w">
    <regole><regola name="DirEstrazione">WINXP</regola></regole>
  </software>
  <software ID="s-win-PE1-0001-01" name="Plain PE" nameISO="pe.iso" supporto="w"/>
</catalogue>)";

class UserEntries : public ::testing::Test {
 protected:
  // Every test starts with the derivates file in place.
  void SetUp() override { home.Store(kDerivativesFile(), kDerivates); }
  static const char* kDerivativesFile() { return kDerivatesFile; }

  // A stamp with a fixed time and a fixed "random" part.
  static EntryStamp Stamp(int r = 7) {
    EntryStamp s;
    std::tm tm{};
    // tm_mon counts from 0 and tm_year from 1900; these fixed fields give the time suffix seen in
    // every expected folder name.
    tm.tm_year = 2026 - 1900, tm.tm_mon = 11, tm.tm_mday = 14, tm.tm_hour = 1, tm.tm_min = 2, tm.tm_sec = 3;
    // -1 lets mktime decide daylight saving itself, so the local time round-trips to the same
    // fields.
    tm.tm_isdst = -1;
    s.now = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // random always returns r, so the last part of an Extra ID is r, 7 by default.
    s.random = [r] { return r; };
    return s;
  }
  static Software Entry(const std::string& name, const std::string& iso, const std::string& derivate = "") {
    Software e;
    e.Name = name;
    e.NameISO = iso;
    e.Derivata = derivate;
    return e;
  }
  // Reads the Extra catalogue as the program does, derivates first, so derivate entries resolve.
  SoftwareList ReadExtra() {
    SoftwareList derivates = ReadDerivates(home.ctx).entries;
    return ReadCatalogue(home.ctx, kExtraCatalogue, derivates).entries;
  }
  // Deciphers a configuration file without the catalogue reader, to see element and attribute
  // order as stored.
  pugi::xml_document Raw(const char* name) {
    pugi::xml_document doc;
    EXPECT_TRUE(ReadKeyedDocument(home.ctx.cfg() / name, home.ctx.catalogue_key, doc));
    return doc;
  }
  // The stored bytes as they are, for byte-for-byte checks where a write must not happen.
  std::string Bytes(const char* name) { return ReadText(home.ctx.cfg() / name).value_or(""); }

  CatalogueHome home;
};

// Flattens an entry's rules to name/value pairs in stored order, so a whole rule list compares in
// one EXPECT.
std::vector<std::pair<std::string, std::string>> NamesAndValues(const Software& e) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Rule& r : e.Rules) out.emplace_back(r.Name, r.Value);
  return out;
}

using Rules = std::vector<std::pair<std::string, std::string>>;

// One Extra entry per boot mode, all stamped with 7. The ID carries the mode number and 7, for
// example s-ex-ISO-2-7 for memdisk. The automenu mode alone gets AUT, no PathMenuISO, and an
// Uninstall path under /_ISO_/.
TEST_F(UserEntries, EachBootModeWritesItsTemplatesIdAndUninstallValue) {
  struct Case {
    BootMode mode;
    const char* iso;
    const char* id;
    Rules rules;  // after DirEstrazione, which the reader keeps in its own field
  } cases[] = {
      {BootMode::kGrub,
       "a.iso",
       "s-ex-ISO-0-7",
       {{"PathMenuISO", kG0}, {"PathMenuUSB", kG0}, {"Uninstall", "/Extra/name_iso"}}},
      {BootMode::kGrubInRam,
       "b.img",
       "s-ex-ISO-1-7",
       {{"PathMenuISO", kG1}, {"PathMenuUSB", kG1}, {"Uninstall", "/Extra/name_iso"}}},
      {BootMode::kMemdisk,
       "c.iso",
       "s-ex-ISO-2-7",
       {{"PathMenuISO", kM0}, {"PathMenuUSB", kM0}, {"Uninstall", "/Extra/name_iso"}}},
      {BootMode::kMemdiskRaw,
       "d.iso",
       "s-ex-ISO-3-7",
       {{"PathMenuISO", kM1}, {"PathMenuUSB", kM1}, {"Uninstall", "/Extra/name_iso"}}},
      {BootMode::kAutomenuIso,
       "e.iso",
       "s-ex-AUT-4-7",
       {{"PathMenuUSB", kAutomenuAdded}, {"Uninstall", "/_ISO_/name_iso"}}},
      {BootMode::kEfiFile, "f.EFI", "s-ex-ISO-5-7", {{"CreaMenuGRUB2", kE}, {"Uninstall", "/Extra/name_iso"}}},
  };
  // n numbers the names, so no two entries clash on their name.
  int n = 0;
  for (const Case& c : cases) {
    Software e = Entry("Entry " + std::to_string(n++), c.iso);
    ASSERT_EQ(AddExtraEntry(home.ctx, e, ExtraChoice{false, false, c.mode}, Stamp()), kSaved);
    EXPECT_EQ(e.ID, c.id);
  }
  SoftwareList read = ReadExtra();
  ASSERT_EQ(read.size(), 6u);
  // Entries read back in the order they were added, so read[i] pairs with cases[i].
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(kBootModeItems[i]);
    EXPECT_EQ(read[i].ID, cases[i].id);
    EXPECT_EQ(NamesAndValues(read[i]), cases[i].rules);
    // Every name begins "Entry ", so each folder is "Ent" followed by the stamp's time.
    EXPECT_EQ(read[i].DirEstrazione, "Ent20261214010203");
    EXPECT_FALSE(read[i].IsDerivate);
    EXPECT_EQ(DetectBootMode(read[i]), cases[i].mode);
    // Only the two grub modes, 0 and 1, and the automenu mode, 4, need grub4dos.
    EXPECT_EQ(EntryNeedsGrub4dos(read[i]), i == 0 || i == 1 || i == 4);
  }
  // The stored text keeps the unclosed quote and the two blanks after --set-root.
  EXPECT_NE(std::string(kG0).find("--config-file=\"find --set-root  --ignore-floppies"), std::string::npos);
  // "ID" comes first, then the attributes in name order.
  pugi::xml_node first = Raw(kExtraCatalogue).document_element().first_child();
  std::string order;
  for (pugi::xml_attribute a : first.attributes()) order += std::string(a.name()) + " ";
  EXPECT_EQ(order, "ID name nameISO ");
}

// A derivate entry gets only an Uninstall rule naming DirEstrazione, even with kEfiFile in the
// choice. Its ID takes "Ubu" from the derivate and ends in the stamp's 42.
TEST_F(UserEntries, DerivateEntryHasNoBootRulesAndTypeAndInfosInOrder) {
  Software e = Entry("My Ubuntu", "my.iso", "Ubuntu_DER");
  e.HasTipo = true;
  e.Tipo = "Linux";
  e.Version = "1.2";
  e.TextHelp = "help";
  e.LinkHome = "http://home";
  e.Categories = {"one", "two"};
  e.Note = "note";
  ASSERT_EQ(AddExtraEntry(home.ctx, e, ExtraChoice{true, true, BootMode::kEfiFile}, Stamp(42)), kSaved);
  EXPECT_EQ(e.ID, "s-ex-Ubu-0-42");
  SoftwareList read = ReadExtra();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(read[0].IsDerivate);
  EXPECT_EQ(read[0].Derivata, "Ubuntu_DER");
  EXPECT_EQ(read[0].Tipo, "Linux");
  EXPECT_EQ(read[0].Version, "1.2");
  EXPECT_EQ(NamesAndValues(read[0]), (Rules{{"Uninstall", "DirEstrazione"}}));
  EXPECT_EQ(read[0].DirEstrazione, "My_20261214010203");

  pugi::xml_node element = Raw(kExtraCatalogue).document_element().first_child();
  std::string attributes, infos;
  for (pugi::xml_attribute a : element.attributes()) attributes += std::string(a.name()) + " ";
  for (pugi::xml_node i : element.child("infos").children()) infos += std::string(i.attribute("name").value()) + " ";
  // After ID, attributes come in name order. The infos keep TextHelp, LinkHome, one Categoria per
  // category, then Note.
  EXPECT_EQ(attributes, "ID derivata name nameISO tipo version ");
  EXPECT_EQ(infos, "TextHelp LinkHome Categoria Categoria Note ");
}

// The folder prefix is the name's first three characters, with '/' and spaces turned to '_'. A
// name shorter than three gives the derivate's first three, or nothing.
TEST_F(UserEntries, FolderNameOfShortNamesAndOfNamesWithSeparators) {
  const auto now = Stamp().now;
  EXPECT_EQ(ExtraFolderName("Ab", "Ubuntu_DER", now), "Ubu20261214010203");
  EXPECT_EQ(ExtraFolderName("Ab", "", now), "20261214010203");
  EXPECT_EQ(ExtraFolderName("../x", "", now), ".._20261214010203");
  EXPECT_EQ(ExtraFolderName("Ça va", "", now), "Ça_20261214010203");
  EXPECT_EQ(ExtraFolderName("A b", "", now), "A_b20261214010203");
}

// Add refuses only a name already in use (kNameUsed) and leaves the file byte for byte; a repeated
// image name is allowed.
TEST_F(UserEntries, ClashCodesOfAddAndModify) {
  Software a = Entry("Alpha", "same.iso");
  Software b = Entry("Beta", "beta.iso");
  const ExtraChoice mode{false, false, BootMode::kMemdisk};
  ASSERT_EQ(AddExtraEntry(home.ctx, a, mode, Stamp()), kSaved);
  ASSERT_EQ(AddExtraEntry(home.ctx, b, mode, Stamp()), kSaved);

  // Adding: the name clashes and the file stays byte for byte; the image name does not.
  const std::string before = Bytes(kExtraCatalogue);
  Software again = Entry("Alpha", "other.iso");
  EXPECT_EQ(AddExtraEntry(home.ctx, again, mode, Stamp()), kNameUsed);
  EXPECT_EQ(Bytes(kExtraCatalogue), before);
  Software same_image = Entry("Gamma", "same.iso");
  EXPECT_EQ(AddExtraEntry(home.ctx, same_image, mode, Stamp()), kSaved);

  // Modifying: both are checked against the other elements, the last clash deciding.
  struct Case {
    const char* name;
    const char* iso;
    ClashCode expected;
  } cases[] = {
      {"Beta", "beta.iso", kSaved},      // its own values are no clash
      {"Alpha", "beta.iso", kNameUsed},  // Alpha is before Gamma; nothing later clashes
      {"Beta", "same.iso", kImageNameUsed},
      {"Gamma", "same.iso", kImageNameUsed},  // Alpha's image, then Gamma's name and image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.iso);
    Software m = Entry(c.name, c.iso);
    // The modified entry takes B's ID and folder, so B's element is the one replaced, and its own
    // values do not clash.
    m.ID = b.ID;
    m.DirEstrazione = b.DirEstrazione;
    const std::string kept = Bytes(kExtraCatalogue);
    EXPECT_EQ(ModifyExtraEntry(home.ctx, m, mode), c.expected);
    // Only a refused change must leave the file as it was; a kSaved case rewrites it, and the next
    // case compares against the new bytes.
    if (c.expected != kSaved) {
      EXPECT_EQ(Bytes(kExtraCatalogue), kept);
    }
  }
}

// Modifying through ExtraForm keeps the ID, folder, derivate and boot mode, and writes the element
// last: after editing Auto, the order becomes Derived, Auto.
TEST_F(UserEntries, ModifyKeepsIdFolderDerivateAndModeAndMovesTheEntryLast) {
  Software aut = Entry("Auto", "auto.iso");
  Software der = Entry("Derived", "der.iso", "Ubuntu_DER");
  const ExtraChoice automenu{false, false, BootMode::kAutomenuIso};
  ASSERT_EQ(AddExtraEntry(home.ctx, aut, automenu, Stamp(3)), kSaved);
  ASSERT_EQ(AddExtraEntry(home.ctx, der, ExtraChoice{true, false, BootMode::kGrub}, Stamp(4)), kSaved);

  // Through the dialog, as the window does: the derivate and the mode come from the entry.
  SoftwareList read = ReadExtra();
  // In modify mode the form loads the entry: the mode radios are disabled, and the combo shows the
  // automenu mode detected from the entry's rules.
  ExtraForm form(ExtraForm::kModify, {"Ubuntu_DER"}, &read[0]);
  EXPECT_FALSE(form.RadiosEnabled);
  EXPECT_EQ(form.ComboMode, static_cast<int>(BootMode::kAutomenuIso));
  EXPECT_TRUE(form.RadioMode);
  form.EditName = "Auto renamed";
  form.EditHelp = "new help";
  ASSERT_TRUE(form.Save(home.ctx));

  read = ReadExtra();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].ID, der.ID);
  const Software& moved = read[1];
  EXPECT_EQ(moved.ID, aut.ID);
  EXPECT_TRUE(moved.ID.starts_with("s-ex-AUT-"));
  EXPECT_EQ(moved.Name, "Auto renamed");
  EXPECT_EQ(moved.TextHelp, "new help");
  EXPECT_EQ(moved.DirEstrazione, aut.DirEstrazione);
  // A modified automenu entry's PathMenuUSB takes the kAutomenuModified template instead of
  // kAutomenuAdded.
  EXPECT_EQ(NamesAndValues(moved), (Rules{{"PathMenuUSB", kAutomenuModified}, {"Uninstall", "/_ISO_/name_iso"}}));
  EXPECT_EQ(DetectBootMode(moved), BootMode::kAutomenuIso);

  // The derivate entry opens with the derivate radio on and its derivata in the combo.
  ExtraForm derived(ExtraForm::kModify, {"Ubuntu_DER"}, &read[0]);
  EXPECT_TRUE(derived.RadioDerivata);
  EXPECT_EQ(derived.ComboDerivata, "Ubuntu_DER");
  derived.EditVersion = "2";
  ASSERT_TRUE(derived.Save(home.ctx));
  read = ReadExtra();
  // Saving Derived moves it last in turn, so it is now at index 1.
  EXPECT_EQ(read[1].ID, der.ID);
  EXPECT_EQ(read[1].Derivata, "Ubuntu_DER");
  EXPECT_EQ(read[1].DirEstrazione, der.DirEstrazione);
  EXPECT_EQ(read[1].Version, "2");
}

// Extra IDs are rebuilt from what is left after a deletion, while Useful IDs keep counting past
// deleted ones.
TEST_F(UserEntries, IdentifiersStayUniqueAfterDeletions) {
  const ExtraChoice mode{false, false, BootMode::kMemdisk};
  Software a = Entry("A", "a.iso"), b = Entry("B", "b.iso"), c = Entry("C", "c.iso");
  ASSERT_EQ(AddExtraEntry(home.ctx, a, mode, Stamp(100)), kSaved);
  ASSERT_EQ(AddExtraEntry(home.ctx, b, mode, Stamp(100)), kSaved);
  ASSERT_TRUE(RemoveUserEntry(home.ctx, home.ctx.cfg() / kExtraCatalogue, a.ID));
  // One entry left: N is 1 again, and "s-ex-ISO-1-100" is B's.
  ASSERT_EQ(AddExtraEntry(home.ctx, c, mode, Stamp(100)), kSaved);
  EXPECT_EQ(b.ID, "s-ex-ISO-1-100");
  // C's ID ends in 1, not in the stamp's 100, so it differs from B's s-ex-ISO-1-100.
  EXPECT_EQ(c.ID, "s-ex-ISO-1-1");

  Software x = Entry("X", "x.exe"), y = Entry("Y", "y.exe"), z = Entry("Z", "z.exe");
  ASSERT_EQ(AddUsefulEntry(home.ctx, x), kSaved);
  ASSERT_EQ(AddUsefulEntry(home.ctx, y), kSaved);
  ASSERT_TRUE(RemoveUserEntry(home.ctx, home.ctx.cfg() / kUserUsefulCatalogue, x.ID));
  ASSERT_EQ(AddUsefulEntry(home.ctx, z), kSaved);
  // x, y and z take 0, 1 and 2 even though x was deleted before z was added.
  EXPECT_EQ(x.ID, "s-sofmy-ISO-0");
  EXPECT_EQ(y.ID, "s-sofmy-ISO-1");
  EXPECT_EQ(z.ID, "s-sofmy-ISO-2");
}

TEST_F(UserEntries, ExtraDialogChecks) {
  struct Case {
    const char* name;
    const char* iso;
    bool derivate_on;
    const char* derivate;
    int mode;
    bool type_on;
    const char* type;
    const char* name_error;
    const char* iso_error;
    const char* derivate_error;
    const char* type_error;
  } cases[] = {
      {"", "", true, "", 0, true, "", "Insert the name", "Insert the ISO name", "Choose a derivate", "Choose a type"},
      {"N", "x.ISO", true, "Ubuntu_DER", 0, false, "", "", "", "", ""},
      {"N", "x.img", false, "", 2, false, "", "", "", "", ""},
      {"N", "x.zip", false, "", 2, false, "", "", "False name ISO format", "", ""},
      {"N", "x.EFI", false, "", 5, false, "", "", "", "", ""},
      {"N", "x.efi.iso", false, "", 5, false, "", "", "False name ISO format", "", ""},
      {"N", "", false, "", 5, false, "", "", "False name ISO format", "", ""},
      // The mode's check runs on the selected item even while the box is disabled.
      {"N", "x.iso", true, "Ubuntu_DER", 5, false, "", "", "False name ISO format", "", ""},
  };
  // Each row fills the form and compares all four error texts; Save succeeds only when all four
  // are empty. The image-name check follows the mode: mode 5 takes only an .EFI name, mode 2 takes
  // .img but not .zip, and a derivate row accepts .ISO.
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    ExtraForm form(ExtraForm::kNew, {"Ubuntu_DER"});
    // An empty name stays empty; others get the row index appended, so saved rows never clash with
    // each other.
    form.EditName = *c.name ? c.name + std::to_string(i) : "";
    form.EditNameISO = c.iso;
    // Rows that keep the derivate still set ComboMode, which the last row relies on.
    if (!c.derivate_on) form.ChooseOwnBootMode();
    form.ComboDerivata = c.derivate;
    form.ComboMode = c.mode;
    form.CheckType = c.type_on;
    form.ComboType = c.type;
    const bool saved = form.Save(home.ctx, Stamp(i));
    EXPECT_EQ(form.name_error, c.name_error);
    EXPECT_EQ(form.nameiso_error, c.iso_error);
    EXPECT_EQ(form.derivata_error, c.derivate_error);
    EXPECT_EQ(form.type_error, c.type_error);
    EXPECT_EQ(saved, !*c.name_error && !*c.iso_error && !*c.derivate_error && !*c.type_error);
  }
  // A second entry of one name shows the clash under the name.
  ExtraForm twice(ExtraForm::kNew, {"Ubuntu_DER"});
  twice.EditName = "N1";
  twice.EditNameISO = "y.iso";
  twice.ComboDerivata = "Ubuntu_DER";
  // Row 1 saved the name N1, so this Save fails on the name.
  EXPECT_FALSE(twice.Save(home.ctx));
  EXPECT_EQ(twice.name_error, "Name already assigned");
}

TEST_F(UserEntries, HomeLinksGetHttpInFrontAndCategoriesSplit) {
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {{"example.org", "http://example.org"},
               {"https://example.org", "http://https://example.org"},
               {"http://example.org", "http://example.org"},
               {"", ""}};
  for (const Case& c : cases) {
    ExtraForm form(ExtraForm::kNew, {});
    form.EditHome = c.typed;
    form.EditDown = "example.org/d.iso";
    form.Save(home.ctx);  // fails (no name): the link is still changed
    EXPECT_EQ(form.EditHome, c.stored);
    EXPECT_EQ(form.EditDown, "example.org/d.iso");
  }
  // Categories split on ';'. Empty pieces are dropped and leading blanks trimmed, but a trailing
  // blank stays, as "tools " shows.
  EXPECT_EQ(SplitCategories("live; rescue;;  tools ; "), (std::vector<std::string>{"live", "rescue", "tools "}));
}

// A Useful entry saved through UsefulForm reads back with its ID, its link prefixed and its
// categories capitalised. A repeated name or file name is refused with the matching error, and an
// empty form gets both insert errors.
TEST_F(UserEntries, UsefulSoftwareClashesAndIsReadBack) {
  UsefulForm form;
  form.EditName = "Rufus";
  form.EditNameISO = "rufus.exe";
  form.EditHome = "rufus.ie";
  form.EditCat = "usb; tools";
  form.EditHelp = "notes";
  ASSERT_TRUE(form.Save(home.ctx));
  struct Case {
    const char* name;
    const char* file;
    const char* name_error;
    const char* file_error;
  } cases[] = {{"Rufus", "other.exe", "Name already assigned", ""},
               {"Other", "rufus.exe", "", "Name ISO already assigned"},
               {"", "", "Insert the name", "Insert the software name"}};
  for (const Case& c : cases) {
    UsefulForm again;
    again.EditName = c.name;
    again.EditNameISO = c.file;
    EXPECT_FALSE(again.Save(home.ctx));
    EXPECT_EQ(again.name_error, c.name_error);
    EXPECT_EQ(again.nameiso_error, c.file_error);
  }
  SoftwareList read = ReadUsefulSoftware(home.ctx, kUserUsefulCatalogue).entries;
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].ID, "s-sofmy-ISO-0");
  EXPECT_EQ(read[0].NameISO, "rufus.exe");
  EXPECT_EQ(read[0].LinkHome, "http://rufus.ie");
  // Categories come back with a capital first letter: usb becomes Usb.
  EXPECT_EQ(read[0].Categories, (std::vector<std::string>{"Usb", "Tools"}));
}

// Adds the Windows catalogue and three one-byte images to the base fixture.
class WindowsCopies : public UserEntries {
 protected:
  void SetUp() override {
    UserEntries::SetUp();
    home.Store(kWindowsCatalogue, kWindows);
    image_dir = home.dir.path() / "images";
    fs::create_directories(image_dir);
    for (const char* name : {"one.iso", "two.iso", "three.iso"}) WriteText(image_dir / name, "x");
  }
  // The Windows page as a load makes it.
  SoftwareList LoadPage() {
    SoftwareList derivates = ReadDerivates(home.ctx).entries;
    // WindowsXP, the XP entry's derivata, is not in the derivates file, so a bare entry of that
    // name is added to the derivates given to the reader.
    Software xp;
    xp.Name = "WindowsXP";
    derivates.push_back(xp);
    SoftwareList page = ReadCatalogue(home.ctx, kWindowsCatalogue, derivates).entries;
    // Copies are appended after the three catalogue entries, and the merge then fills in their
    // assigned images.
    LoadWindowsCopies(home.ctx, page);
    MergeIsoLoaded(home.ctx, page);
    return page;
  }
  // Fills the copy form as the person would, with an image inside image_dir, and saves.
  bool Add(const Software& base, const std::string& name, const std::string& image) {
    WindowsCopyForm form(base);
    form.EditName = name;
    form.EditISO = (image_dir / image).string();
    return form.Save(home.ctx);
  }
  fs::path image_dir;
};

TEST_F(WindowsCopies, CopiesGetNumberedIdsOwnFoldersAndSurviveALoad) {
  SoftwareList page = LoadPage();
  ASSERT_EQ(page.size(), 3u);
  const Software base = page[0];
  ASSERT_TRUE(Add(base, "Win A", "one.iso"));  // no iso_loaded.xml yet: the whole ID + "0"
  ASSERT_TRUE(Add(base, "Win B", "two.iso"));
  // "Add" with a copy selected adds another copy of the same catalogue entry.
  SoftwareList with_copies = LoadPage();
  // Given a copy, WindowsCopyBase returns its catalogue entry, so the third copy is of the same
  // base.
  const Software* from_copy = WindowsCopyBase(home.ctx, with_copies, &with_copies[3]);
  ASSERT_NE(from_copy, nullptr);
  EXPECT_EQ(from_copy->ID, base.ID);
  ASSERT_TRUE(Add(*from_copy, "Win C", "three.iso"));

  page = LoadPage();
  ASSERT_EQ(page.size(), 6u);
  // Copy IDs are the base ID with the copy numbers 0, 1 and 2 appended.
  EXPECT_EQ(page[3].ID, "s-win-INS-0100-010");
  EXPECT_EQ(page[4].ID, "s-win-INS-0100-011");
  EXPECT_EQ(page[5].ID, "s-win-INS-0100-012");
  EXPECT_EQ(page[3].Name, "Win A");
  EXPECT_EQ(page[4].ImagePath(), (image_dir / "two.iso").string());
  // The copy number and the 4th to 6th characters of the catalogue entry's folder.
  EXPECT_EQ(page[3].DirEstrazione, "01010|");
  EXPECT_EQ(page[4].DirEstrazione, "01110|");
  // NomeBCD and NomeSoftware get a leading digit: 3 for the first copy and 4 for the second.
  EXPECT_EQ(page[3].NomeBCD, "3BCD10");
  EXPECT_EQ(page[4].NomeBCD, "4BCD10");
  EXPECT_EQ(page[3].NomeSoftware, "3win10");
  EXPECT_NE(page[4].NomeSoftware, page[5].NomeSoftware);

  // The chosen image is refused while it is assigned; the field keeps its text.
  WindowsCopyForm form(base);
  form.EditISO = "kept";
  EXPECT_TRUE(IsImageAssigned(home.ctx, (image_dir / "one.iso").string()));
  // Choose refuses an image already assigned elsewhere, sets iso_error and leaves EditISO as it
  // was; an unassigned path is accepted.
  EXPECT_FALSE(form.Choose(home.ctx, (image_dir / "one.iso").string()));
  EXPECT_EQ(form.iso_error, "Name ISO already assigned");
  EXPECT_EQ(form.EditISO, "kept");
  EXPECT_TRUE(form.Choose(home.ctx, (image_dir / "new.iso").string()));

  // A catalogue name clashes; a bad image name is refused before.
  struct Case {
    const char* name;
    const char* image;
    const char* name_error;
    const char* iso_error;
  } cases[] = {{"Windows 10 Installer", "x.iso", "Name already assigned", ""},
               {"", "x.zip", "Insert the name", "False name ISO format"},
               {"Fine", "", "", "Insert the ISO name"}};
  for (const Case& c : cases) {
    WindowsCopyForm f(base);
    f.EditName = c.name;
    f.EditISO = c.image;
    EXPECT_FALSE(f.Save(home.ctx));
    EXPECT_EQ(f.name_error, c.name_error);
    EXPECT_EQ(f.iso_error, c.iso_error);
  }
}

// XP copies get their folders from the copy number. Copy ten is stored, but the loaded page stops
// at copy 9.
TEST_F(WindowsCopies, XpFoldersAndTheTenthCopyAndBaseChoice) {
  SoftwareList page = LoadPage();
  const Software xp = page[1];
  EXPECT_EQ(WindowsBaseId(xp.ID), "s-win-XP-0001-01");
  ASSERT_TRUE(Add(xp, "XP A", "one.iso"));
  page = LoadPage();
  ASSERT_EQ(page.size(), 4u);
  EXPECT_EQ(page[3].ID, "s-win-XP-0001-010");
  EXPECT_EQ(page[3].DirEstrazione, "w010|wxp010");

  // Copies 1 to 9 follow the first; the tenth is written but is no list entry.
  for (int n = 1; n <= 10; ++n) {
    const std::string image = "xp" + std::to_string(n) + ".iso";
    WriteText(image_dir / image, "x");
    ASSERT_TRUE(Add(xp, "XP " + std::to_string(n), image));
  }
  EXPECT_TRUE(IsImageAssigned(home.ctx, (image_dir / "xp10.iso").string()));
  page = LoadPage();
  // 13 = the 3 catalogue entries plus copies 0 to 9; the tenth is assigned but not listed.
  ASSERT_EQ(page.size(), 13u);
  EXPECT_EQ(page.back().ID, "s-win-XP-0001-019");
  // Only a single trailing copy digit on an s-win- ID counts as a copy.
  EXPECT_TRUE(IsWindowsCopyId("s-win-INS-0100-019"));
  EXPECT_FALSE(IsWindowsCopyId("s-win-INS-0100-0110"));
  EXPECT_FALSE(IsWindowsCopyId("s-lnx-INS-0100-011"));

  ScriptedUi& ui = home.ui;
  // With no entry chosen, WindowsCopyBase returns null and asks for a Windows to be selected.
  EXPECT_EQ(WindowsCopyBase(home.ctx, page, nullptr), nullptr);
  EXPECT_TRUE(ui.Showed("Select a Windows"));
  ui.messages.clear();
  // Plain PE has no derivate, so it is refused with two messages, the first saying it has no add
  // button.
  EXPECT_EQ(WindowsCopyBase(home.ctx, page, &page[2]), nullptr);  // no derivate
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text, "This Windows don't support add button");
  Software disabled = page[0];
  // With this ID, the entry is reported as disabled under the base's name.
  disabled.ID = "s-win-Ins-0002-06";
  EXPECT_EQ(WindowsCopyBase(home.ctx, page, &disabled), nullptr);
  EXPECT_TRUE(ui.Showed("Disabled\r\nWindows 10 Installer"));
}

// Deleting a copy unticks it and drops it from the list and from iso_loaded.xml. It writes no
// uninstalled marker and leaves the catalogue's bytes as they were, so the next load shows three
// entries.
TEST_F(WindowsCopies, DeleteRemovesTheCopyFromIsoLoadedOnly) {
  SoftwareList page = LoadPage();
  ASSERT_TRUE(Add(page[0], "Win A", "one.iso"));
  const std::string catalogue_before = Bytes(kWindowsCatalogue);
  page = LoadPage();
  ASSERT_EQ(page.size(), 4u);
  CatalogueLists lists;
  lists.windows = page;
  Selection selection(home.ctx, lists);
  ASSERT_EQ(selection.Check(lists.windows[3]), Selection::Tick::Selected);

  ASSERT_TRUE(DeleteWindowsEntry(home.ctx, selection, lists.windows, "s-win-INS-0100-010"));
  EXPECT_EQ(lists.windows.size(), 3u);
  EXPECT_FALSE(selection.IsSelected("s-win-INS-0100-010"));
  EXPECT_FALSE(fs::exists(UninstalledIni(home.ctx)));
  EXPECT_EQ(Bytes(kWindowsCatalogue), catalogue_before);
  EXPECT_EQ(LoadPage().size(), 3u);

  // A catalogue entry without an element: the "Info" box, nothing changes.
  home.ui.messages.clear();
  // A catalogue entry has no element of the person's own to delete: an Info message, false, and
  // the list unchanged.
  EXPECT_FALSE(DeleteWindowsEntry(home.ctx, selection, lists.windows, "s-win-PE1-0001-01"));
  EXPECT_EQ(lists.windows.size(), 3u);
  ASSERT_EQ(home.ui.messages.size(), 1u);
  EXPECT_EQ(home.ui.messages[0].title, "Info");
  EXPECT_EQ(home.ui.messages[0].text, "Name already assigned in Windows - VELMO");
}

// Deleting the only Extra entry deletes the Extra file and the entry's image assignment, and marks
// its ID True under Uninstalled.
TEST_F(UserEntries, DeletingTheOnlyExtraEntryDeletesTheFileAndItsAssignment) {
  Software e = Entry("Only", "only.iso");
  ASSERT_EQ(AddExtraEntry(home.ctx, e, ExtraChoice{false, false, BootMode::kMemdisk}, Stamp()), kSaved);
  CatalogueLists lists;
  lists.extra = ReadExtra();
  lists.extra[0].IsoFile = "only.iso";
  lists.extra[0].IsoPath = home.dir.path().string() + "/";
  WriteText(home.dir.path() / "only.iso", "x");
  ASSERT_TRUE(StoreAssignment(home.ctx, lists.extra[0]));
  Selection selection(home.ctx, lists);
  ASSERT_TRUE(DeleteExtraEntry(home.ctx, selection, lists.extra, e.ID));
  EXPECT_TRUE(lists.extra.empty());
  EXPECT_FALSE(fs::exists(home.ctx.cfg() / kExtraCatalogue));
  EXPECT_FALSE(IsImageAssigned(home.ctx, (home.dir.path() / "only.iso").string()));
  EXPECT_EQ(Settings(UninstalledIni(home.ctx)).ReadString("Uninstalled", e.ID), "True");
  // Nothing left to remove: the file stays missing and nothing is marked.
  EXPECT_FALSE(RemoveUserEntry(home.ctx, home.ctx.cfg() / kExtraCatalogue, e.ID));
}

// A file that does not decipher makes AddExtraEntry return kNotWritten, keep the bytes and show a
// message naming QIX_EXT.xml.
TEST_F(UserEntries, AnUndecipherableFileIsNeitherReadNorReplaced) {
  WriteText(home.ctx.cfg() / kExtraCatalogue, "<extra>plain</extra>\n");
  const std::string before = Bytes(kExtraCatalogue);
  Software e = Entry("New", "new.iso");
  EXPECT_EQ(AddExtraEntry(home.ctx, e, ExtraChoice{false, false, BootMode::kMemdisk}, Stamp()), kNotWritten);
  EXPECT_EQ(Bytes(kExtraCatalogue), before);
  EXPECT_TRUE(home.ui.Showed("QIX_EXT.xml"));
}

// Only the grub4dos modes 0, 1 and 4 show a warning in the form, matching EntryNeedsGrub4dos; a
// form left on a derivate shows none.
TEST_F(UserEntries, GrubForDosModesWarnInTheDialog) {
  for (int mode = 0; mode < kBootModes; ++mode) {
    ExtraForm form(ExtraForm::kNew, {});
    form.ChooseOwnBootMode();
    form.ComboMode = mode;
    EXPECT_EQ(form.ModeWarning().has_value(), mode == 0 || mode == 1 || mode == 4) << mode;
  }
  ExtraForm derived(ExtraForm::kNew, {});
  EXPECT_FALSE(derived.ModeWarning());
}

}  // namespace
}  // namespace velmo
