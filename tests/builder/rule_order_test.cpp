// Needs installed programs: 7z

#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "builder/rules/rule_interpreter.h"
#include "builder/rules/rule_order.h"
#include "platform/process.h"

namespace velmo {
namespace {

class RuleOrderTest : public BuilderTest {
 protected:
  RuleOrderTest() {
    // Probes in the process-wide table under names no real command uses; the real
    // commands in the scripts below run for real on the scratch base.
    RuleCommands().Register("Probe", [this](RuleCall& call) {
      ran.push_back(call.arguments);
      return true;
    });
    th.progress.ImageSize = 5000000;
    th.progress.DoneBytes = 1000000;
  }
  static Software Template(const std::string& name, std::vector<Rule> rules) {
    Software t;
    t.Name = name;
    t.Rules = std::move(rules);
    return t;
  }
  std::vector<std::string> ran;
};

TEST_F(RuleOrderTest, ADerivedEntryRunsIsoHybridThenItsTemplateThenItsOwnRules) {
  entry.IsDerivate = true;
  entry.Derivata = "Ubuntu_DER";
  entry.DirEstrazione = "iso-folder|usb-folder";
  entry.Rules = {{"Probe", "own 1"}, {"IsoHybrid", "x|nothing.iso"}, {"Probe", "own 2"}};
  SoftwareList templates = {Template("Ubuntu_DER", {{"Probe", "tmpl DirEstrazione/a"}, {"Probe", "tmpl 2"}}),
                            Template("Other_DER", {{"Probe", "other"}}),
                            Template("Ubuntu_DER", {{"Probe", "second template direstrazione"}})};
  EXPECT_TRUE(RunEntryRules(th, entry, templates));
  EXPECT_EQ(ran,
            (std::vector<std::string>{"tmpl usb-folder\\a", "tmpl 2", "second template usb-folder", "own 1", "own 2"}));
  // IsoHybrid ran first, on the (missing) image: its error line is there once.
  EXPECT_EQ(ErrorLog(), "Extract: File " + entry.ImagePath() + " not found\r\n");
  // Bar 2 moves once per template end; the own rules of a derived entry move nothing.
  auto bar2 = Of("bar2");
  ASSERT_EQ(bar2.size(), 2u);
  EXPECT_EQ(bar2[0].value, 6000);
  EXPECT_EQ(bar2[1].value, 11000);

  ran.clear();
  th.options.Mode = "ISO";
  RunEntryRules(th, entry, templates);
  EXPECT_EQ(ran[0], "tmpl iso-folder\\a");
}

TEST_F(RuleOrderTest, ANonDerivedEntryFinishesItsShareAfterItsLastRule) {
  entry.Rules = {{"Extract", "x|nothing"}, {"Extract", "x|other"}, {"Probe", "p"}, {"Extract", "x|last"}};
  RunEntryRules(th, entry, {});
  // Bar 1 to the image size after the second Extract (the next rule is not one); after
  // the last rule bar 2 gets the whole entry.
  auto bar1 = Of("bar1");
  ASSERT_EQ(bar1.size(), 1u);
  EXPECT_EQ(bar1[0].value, 5000000);
  EXPECT_EQ(th.progress.DoneBytes, 6000000);
  EXPECT_EQ(Of("bar2").back().value, 6000);
}

TEST_F(RuleOrderTest, WindowsTemplatesGetTheEntryValuesAndBatchesFollowTheInventory) {
  entry.SourceFile = "QIX_WIN.xml";
  entry.IsDerivate = true;
  entry.Derivata = "Windows_installer_DER";
  entry.DirEstrazione = "WinISO|WinUSB";
  entry.NomeSoftware = "win10";
  entry.NomeBCD = "bcd10";
  entry.NomeWim = "boot10.wim";
  entry.NomeMenuPE = "pe10";
  th.target.FileSystem = "NTFS";
  th.options.QuillonEnabled = true;
  th.options.WindowsInventoryPresent = true;
  SoftwareList templates = {
      Template("Windows_installer_DER", {{"Probe", "wrong template"}}),
      Template("Windows_installer_DER_quillon",
               {{"Probe", "NomeSoftware NomeBCD NomeWim NomeMenuPE DirEfi DirEstrazione DirEstrISO DirEstrUSB"},
                {"EseguiBatch1", "x|probe.exe|probe.exe"},
                {"EseguiBatch2", "x|probe.exe|probe.exe"}})};
  EXPECT_TRUE(RunEntryRules(th, entry, templates));
  EXPECT_EQ(entry.Derivata, "Windows_installer_DER_quillon");
  EXPECT_EQ(ran, (std::vector<std::string>{"win10 bcd10 boot10.wim pe10 win10 WinUSB WinISO WinUSB"}));
  // Of the two batches only the one for a stick with a Windows inventory ran.
  EXPECT_EQ(ErrorLog(), "EseguiBatch: tool probe.exe not found\r\n");
}

TEST_F(RuleOrderTest, AWindowsTemplateExtractRefusedForFat32StopsTheBuild) {
  if (FindProgram("7z").empty()) GTEST_SKIP() << "7z needed";
  MakeHugeWimArchive(std::filesystem::path(entry.IsoPath) / "win.tar");
  entry.IsoFile = "win.tar";
  entry.SourceFile = "QIX_WIN.xml";
  entry.IsDerivate = true;
  entry.Derivata = "Windows_installer_DER";
  entry.Rules = {{"Probe", "own"}};
  SoftwareList templates = {Template("Windows_installer_DER", {{"Extract", "x|sources/*.wim"}, {"Probe", "never"}})};
  EXPECT_FALSE(RunEntryRules(th, entry, templates));
  EXPECT_TRUE(ran.empty());
  // The same refusal in a template of another catalogue does not stop anything.
  entry.SourceFile = "QIX_LNX.xml";
  EXPECT_TRUE(RunEntryRules(th, entry, templates));
  EXPECT_EQ(ran, (std::vector<std::string>{"never", "own"}));
}

TEST_F(RuleOrderTest, TheQuillonTemplateOnlyOffFat32AndTheXpIsoVariant) {
  entry.IsDerivate = true;
  entry.Derivata = "WindowsPE_2_DER";
  th.options.QuillonEnabled = true;
  RunEntryRules(th, entry, {});
  EXPECT_EQ(entry.Derivata, "WindowsPE_2_DER");  // FAT32 stick
  entry.Derivata = "Windows_XP_DER";
  th.options.Mode = "ISO";
  RunEntryRules(th, entry, {});
  EXPECT_EQ(entry.Derivata, "Windows_XP_DER_ISO");
}

TEST_F(RuleOrderTest, BigImagesCopiedWholeAreListedForTheContiguityCheck) {
  entry.Rules = {{"CopyFilesDaCartellaISO", "NomeFileISO"}};
  th.progress.ImageSize = 999998;
  RunEntryRules(th, entry, {});
  EXPECT_FALSE(std::filesystem::exists(ctx.program_folder / "CheckContiguous.txt"));
  th.progress.ImageSize = 999999;
  RunEntryRules(th, entry, {});
  EXPECT_EQ(ReadText(ctx.program_folder / "CheckContiguous.txt"), "Test Linux : \r\ntest live.iso\r\n");
}

}  // namespace
}  // namespace velmo
