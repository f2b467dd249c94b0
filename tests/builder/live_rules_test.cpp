// Needs installed programs: 7z xorriso
// The fixture live image installed by a realistic rule script (a derivation template and
// an entry, tests/data/builder/live_fixture_rules.xml), directly onto the stick folder
// and through the temporary folder.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "builder/builder_fixture.h"
#include "builder/rules/rule_interpreter.h"
#include "builder/rules/rule_order.h"
#include "platform/process.h"
#include "support/live_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Turns the children of a regole node into Rule pairs, taking the name from each child's first
// attribute and the value from its text. When values is given, a DirEstrazione rule is stored on
// that Software instead of being kept in the returned list. With nullptr every child,
// DirEstrazione included, stays a rule.
std::vector<Rule> ReadRules(const pugi::xml_node& regole, Software* values) {
  std::vector<Rule> rules;
  for (auto child : regole.children()) {
    Rule rule{child.first_attribute().value(), child.text().get()};
    if (values && rule.Name == "DirEstrazione")
      values->DirEstrazione = rule.Value;
    else
      rules.push_back(rule);
  }
  return rules;
}

// Loads the fixture live image and the XML rule script, then builds one template and one derivate
// entry that points at that image.
class LiveRulesTest : public BuilderTest {
 protected:
  void SetUp() override {
    // Skips the test rather than failing it when 7z is absent, because the rules extract with it.
    if (FindProgram("7z").empty()) GTEST_SKIP() << "7z needed";
    std::string error;
    iso = LiveFixtureIso(&error);
    // An empty path means the fixture image could not be obtained, and error says why.
    ASSERT_FALSE(iso.empty()) << error;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((fs::path(VELMO_TEST_DATA) / "builder" / "live_fixture_rules.xml").c_str()));
    auto tmpl = doc.child("rules").child("template");
    Software t;
    t.Name = tmpl.attribute("name").value();
    // With nullptr the template keeps any DirEstrazione as an ordinary rule.
    t.Rules = ReadRules(tmpl.child("regole"), nullptr);
    templates.push_back(t);
    auto e = doc.child("rules").child("entry");
    entry.ID = e.attribute("id").value();
    entry.Name = e.attribute("name").value();
    entry.IsDerivate = true;
    entry.Derivata = e.attribute("derivata").value();
    // Passing the entry itself moves its DirEstrazione out of the rule list and into
    // entry.DirEstrazione.
    entry.Rules = ReadRules(e.child("regole"), &entry);
    // IsoPath holds the image's folder with a trailing slash, and IsoFile holds only the file
    // name.
    entry.IsoPath = iso.parent_path().string() + "/";
    entry.IsoFile = iso.filename().string();
    th.progress.ImageSize = static_cast<std::int64_t>(fs::file_size(iso));
    // Making the build total equal to the image size makes this single entry the whole build.
    // ExpectProgressInOrder relies on that when it compares BuildBytesShown with TotalBytes.
    th.progress.TotalBytes = th.progress.ImageSize;
  }

  void Install() {
    th.NotifyBar1Position(0);
    th.NotifyBar1Max(th.progress.ImageSize);
    // Bar 1 is reset and scaled to the image size before the rules run, so its events can be
    // checked against ImageSize.
    ASSERT_TRUE(RunEntryRules(th, entry, templates));
  }

  // Checks the tree installed under root. The kernel and initrd are copied at their fixture sizes,
  // with initrd.gz stored as initrd. boot.cat is dropped. The boot menus are rewritten for the
  // fixlive folder with CRLF line ends.
  void ExpectInstalledUnder(const fs::path& root) {
    fs::path live = root / "fixlive";
    EXPECT_EQ(fs::file_size(live / "casper" / "vmlinuz"), fs::file_size(FixtureFolder() / "vmlinuz"));
    EXPECT_EQ(fs::file_size(live / "casper" / "initrd"), fs::file_size(FixtureFolder() / "initrd.gz"));
    EXPECT_TRUE(fs::exists(live / "isolinux" / "ldlinux.c32"));
    EXPECT_FALSE(fs::exists(live / "isolinux" / "boot.cat"));
    const std::string append =
        "  append initrd=/fixlive/casper/initrd boot=casper live-media-path=/fixlive/casper ignore_uuid "
        "console=ttyS0 quiet splash ---\r\n";
    std::string isolinux = ReadText(live / "isolinux" / "isolinux.cfg").value_or("");
    EXPECT_NE(isolinux.find("  kernel /fixlive/casper/vmlinuz\r\n" + append), std::string::npos) << isolinux;
    // syslinux.cfg is isolinux.cfg with a two-line header in front of it.
    EXPECT_EQ(ReadText(live / "isolinux" / "syslinux.cfg"), "# live.iso\r\n# installed by VELMO\r\n" + isolinux);
    std::string grub = ReadText(live / "boot" / "grub" / "grub.cfg").value_or("");
    EXPECT_NE(grub.find("\tlinux\t/fixlive/casper/vmlinuz boot=casper live-media-path=/fixlive/casper ignore_uuid "
                        "console=ttyS0 quiet splash ---\r\n\tinitrd\t/fixlive/casper/initrd\r\n"),
              std::string::npos)
        << grub;
    EXPECT_EQ(ReadText(live / "velmo.ini"), "[Image]\r\nfolder=fixlive\r\n");
    // Files whose name begins with "." go to the stick's root in a USB build.
    EXPECT_EQ(ReadText(th.target.Root / ".disk" / "info"), "Velmo Fixture Live 1.0 \"Fixture\" - Release amd64\n");
    // nullopt means error.log was never written at all, which is stricter than being empty.
    EXPECT_EQ(ReadText(base() / "error.log"), std::nullopt);
  }

  // Bar 1 must never go backward or past the image size, and bar 2 must never go backward.
  void ExpectProgressInOrder() {
    // Starting at -1 lets a first reported value of 0 pass the not-backward checks.
    std::int64_t last_bar1 = -1, last_bar2 = -1;
    for (const auto& e : events) {
      if (e.kind == "bar1") {
        EXPECT_LE(e.value, th.progress.ImageSize);
        EXPECT_GE(e.value, last_bar1);
        last_bar1 = e.value;
      } else if (e.kind == "bar2") {
        EXPECT_GE(e.value, last_bar2);
        last_bar2 = e.value;
      }
    }
    EXPECT_GT(Of("bar1").size(), 4u);  // the files of the image, one by one
    EXPECT_EQ(last_bar1, th.progress.ImageSize);
    // DoneBytes reaching ImageSize exactly shows that every byte of the entry was counted once.
    EXPECT_EQ(th.progress.DoneBytes, th.progress.ImageSize);
    // The whole entry is in; as the build has not ended, bar 2 stays just below full.
    EXPECT_EQ(th.BuildBytesShown(), th.progress.TotalBytes);
    EXPECT_LT(last_bar2, th.progress.Bar2Max);
    // Bar 2 must be within 1% of its maximum. With a Bar2Max of 1000, a last value from 990 to 999
    // passes.
    EXPECT_GE(last_bar2 * 100, th.progress.Bar2Max * 99);
  }

  fs::path iso;
  SoftwareList templates;
};

// The default build goes through the temporary folder, so the stick's root gets no fixlive folder.
TEST_F(LiveRulesTest, ThroughTheTemporaryFolder) {
  Install();
  ExpectInstalledUnder(th.options.Temp);
  EXPECT_FALSE(fs::exists(th.target.Root / "fixlive"));
  ExpectProgressInOrder();
  // Unlike the direct build below, this run reports no space events.
  EXPECT_TRUE(Of("space").empty());
  // The first report line names the image being extracted.
  EXPECT_NE(Of("report").front().text.find(" ...Extracting from " + iso.string()), std::string::npos);
}

TEST_F(LiveRulesTest, DirectlyOntoTheStickWithPersistence) {
  th.options.Direct = true;
  th.options.PersistenceOn = true;
  // Persistence needs both the option and a size on the entry. The menus then get "persistent" in
  // front of quiet.
  entry.Persistence = "256";
  Install();
  std::string isolinux = ReadText(th.target.Root / "fixlive" / "isolinux" / "isolinux.cfg").value_or("");
  EXPECT_NE(isolinux.find("console=ttyS0 persistent quiet splash ---"), std::string::npos) << isolinux;
  // A direct build leaves the temporary folder empty.
  EXPECT_TRUE(fs::is_empty(th.options.Temp));
  ExpectProgressInOrder();
  std::int64_t used = 0;
  // The space events are summed over the whole run to check that the stick's usage was reported.
  for (const auto& s : Of("space")) used += s.value;
  EXPECT_GT(used, 9000000);  // kernel and initramfs at least
}

// Each rule aims at dir/escape, outside the base, through ".." written with either separator.
// Every rule must be refused and logged once, and nothing may appear outside.
TEST_F(LiveRulesTest, NoRuleWritesOutsideTheBase) {
  fs::path outside = dir.path() / "escape";
  const char* rules[][2] = {
      {"Extract", "x|casper|..\\escape"},
      {"FileCopy", "casper\\vmlinuz|..\\escape\\vmlinuz"},
      {"FileMove", "casper\\vmlinuz|..\\..\\escape\\vmlinuz"},
      {"FileRename", "casper|..\\escape"},
      {"DirCreate", "..\\escape\\a"},
      {"DirMove", "casper|..\\escape"},
      {"TestoDaSost", "casper/note.cfg|../escape/x.cfg|a|b"},
      {"ScriviIni", "../escape/x.ini|a|b|c"},
      {"AggiungiTesto", "..\\escape\\x.txt|1|text"},
      {"CopyImage", "..\\escape\\live.iso"},
      {"CopyFilesDaCartellaISO", "NomeFileISO|..\\escape"},
      {"ExtractFromFileTemp", "..\\Temp\\x.iso|x|casper|..\\escape"},
  };
  // Casper is extracted first so the copy, move and rename rules have a real source, and note.cfg
  // gives TestoDaSost a file to read.
  RunRule(th, entry, "Extract", "x|casper");
  Put("casper/note.cfg", "a\n");
  for (const auto& rule : rules) {
    RunRule(th, entry, rule[0], rule[1]);
    EXPECT_FALSE(fs::exists(outside)) << rule[0];
  }
  EXPECT_TRUE(fs::exists(base() / "casper" / "vmlinuz"));  // FileMove and DirMove left it
  auto errors = ErrorLog();
  size_t refused = 0;
  // Advancing at past each match start counts every refusal line once, without counting any
  // occurrence twice.
  for (size_t at = 0; (at = errors.find("refused: it leaves its folder", at)) != std::string::npos; ++at) ++refused;
  // One refusal per rule: the twelve rules give twelve lines.
  EXPECT_EQ(refused, std::size(rules));
}

}  // namespace
}  // namespace velmo
