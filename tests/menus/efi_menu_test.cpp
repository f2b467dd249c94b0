// Needs installed programs: grub-script-check
// The GRUB2 UEFI menu writers, compared whole and checked with grub-script-check.

#include <gtest/gtest.h>

#include "catalogue/catalogue_files.h"
#include "menus/efi_menu.h"
#include "menus/grub_template.h"
#include "menus/menus_fixture.h"
#include "platform/process.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The theme block the Linux category menu is expected to begin with; the Extra test spells out its
// own copy, which names extra.txt.
const std::string kThemeLinux =
    "if [ -f /boot/grub/theme/linux.txt ]; then\n"
    "set theme=/boot/grub/theme/linux.txt\n"
    "export theme\n"
    "fi\n";
// The "<== back" entry that both opens and closes each category menu and leads back to the main
// grub.cfg.
const std::string kBackToMain = "menuentry \"<== back\" {\n\t\tconfigfile /boot/grub/grub.cfg\n}\n";
// The category lines expected in grub.cfg between the template's head and tail: one per category
// that got a menu, each followed by a "#" line. Antivirus has no line, because its only menu file
// is missing.
const std::string kCategoryEntries =
    "menuentry \" Linux\" {\n"
    "    echo \"Loading Linux menu...\"\n"
    "    configfile /boot/grub/linux.cfg\n"
    "}\n"
    "#\n"
    "menuentry \" Windows\" {\n"
    "    echo \"Loading Windows menu...\"\n"
    "    configfile /boot/grub/windows.cfg\n"
    "}\n"
    "#\n";

// grub-script-check's verdict on a file ("" when it passes).
std::string GrubSyntax(const fs::path& file) {
  // The launch mode set here decides what r.output holds; when the check fails, the returned
  // message is the file path followed by that output.
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  ProcessResult r = RunProcess({"grub-script-check", file.string()}, options);
  // A program that cannot start gives a non-empty message, so every EXPECT_EQ(..., "") fails
  // instead of passing quietly.
  if (!r.started) return "grub-script-check did not start: " + r.start_error;
  return r.exit_code == 0 ? "" : file.string() + ": " + r.output;
}

// Adds the USB stick scenario to the shared menu fixture; each test builds on a fresh fixture.
class EfiMenuTest : public MenusTest {
 protected:
  // A USB stick whose inventory holds a Linux entry with three one-field PathMenuEFI
  // rules (a file named after the entry, another file, a missing one), a Windows
  // installer, an Antivirus entry whose file is missing and a record of no catalogue.
  void MakeUsbStick() {
    // The embedded quotes check that the title is escaped in every entry, which is why the
    // expectations hold \\\"Live\\\".
    Add(linux, "lnx-u", "Ubuntu \"Live\"", kLinuxCatalogue);
    // Derivata is set to the same value as the Der attribute of the matching inventory record.
    Add(windows, "win-1", "Windows 11", kWindowsCatalogue).Derivata = "Windows_installer_DER";
    Add(antivirus, "av-1", "Scanner", kAntivirusCatalogue);
    // Only these two menu files are written; /missing.cfg and /gone.cfg never exist, and that
    // alone decides which one-field rules become entries in the first test.
    WriteText(stick() / "boot" / "grub" / "lnx-u.cfg", "menuentry x {\n}\n");
    WriteText(stick() / "ubuntu" / "boot" / "grub" / "loopback.cfg", "menuentry y {\n}\n");
    // Fields are id, nameXML, Der, tipo and menu rules. The PathMenuUSB rule never shows up in any
    // expected UEFI menu, and the "no-such-id" record matches no catalogue entry, so it adds
    // nothing either.
    WriteInventory({
        {"lnx-u",
         "QIX_LNX.xml",
         "",
         "",
         {{"PathMenuUSB", "u|kernel /u"},
          {"PathMenuEFI", "/boot/grub/lnx-u.cfg"},
          {"PathMenuEFI", "/ubuntu/boot/grub/loopback.cfg"},
          {"PathMenuEFI", "/missing.cfg"}}},
        {"win-1", "QIX_WIN.xml", "Windows_installer_DER", "", {}},
        {"av-1", "QIX_AVR.xml", "", "", {{"PathMenuEFI", "/gone.cfg"}}},
        {"no-such-id", "QIX_LNX.xml", "", "", {{"PathMenuEFI", "/boot/grub/lnx-u.cfg"}}},
    });
  }
};

TEST_F(EfiMenuTest, WithoutTemplateTheMainMenuIsTheBuiltInHeadTheCategoriesAndTheBuiltInTail) {
  MakeUsbStick();
  // BuildEfiMenu reports success as true; the contents are checked below.
  ASSERT_TRUE(BuildEfiMenu(build));

  // The expected main menu is a stored data file, turned into CR LF text because the writers write
  // CR LF.
  EXPECT_EQ(Read("boot/grub/grub.cfg"), CrLf(*ReadText(fs::path(VELMO_TEST_DATA) / "menus" / "grub_no_template.cfg")));
  // Only the file named after the entry is kept to UEFI GRUB; the missing one gives nothing.
  EXPECT_EQ(Read("boot/grub/linux.cfg"), CrLf(kThemeLinux + kBackToMain +
                                              "if [ \"$grub_platform\" = \"efi\" ] ; then\n"
                                              "  menuentry \"  Ubuntu \\\"Live\\\"\" {\n"
                                              "    configfile /boot/grub/lnx-u.cfg\n"
                                              "  }\n"
                                              "fi\n"
                                              "#\n"
                                              "  menuentry \"  Ubuntu \\\"Live\\\"\" {\n"
                                              "    configfile /ubuntu/boot/grub/loopback.cfg\n"
                                              "  }\n"
                                              "#\n" +
                                              kBackToMain));
  // The Antivirus entry's only rule names a file that is absent, so no category menu is written
  // for it.
  EXPECT_FALSE(fs::exists(stick() / "boot" / "grub" / "antivirus.cfg"));
  // windows.cfg is only checked for valid syntax here; its text is not compared.
  for (const char* f : {"grub.cfg", "linux.cfg", "windows.cfg"})
    EXPECT_EQ(GrubSyntax(stick() / "boot" / "grub" / f), "");
  EXPECT_EQ(ui.status_label, "...EFI menu built...");
}

// The template is read from efi/boot/grub.cod, enciphered with a key taken from the settings.
TEST_F(EfiMenuTest, ATemplateGivesHeadAndTailAndIsConsumed) {
  // The test uses the same key the writer uses, so the enciphered template can be read back.
  const std::string key = GrubTemplateKey(ctx->settings);
  // With no "[...]" line, every template line, the empty last one included, goes into the head and
  // the tail is empty. A line holding "[...]", with spaces around it, splits head from tail and is
  // itself dropped.
  struct Case {
    std::vector<std::string> lines;
    std::string head, tail;
  } cases[] = {
      {{"set timeout=5", "  insmod part_gpt", ""}, "set timeout=5\n  insmod part_gpt\n\n", ""},
      {{"set timeout=7", "  [...]  ", "menuentry \"Off\" {", "  halt", "}"},
       "set timeout=7\n",
       "menuentry \"Off\" {\n  halt\n}\n"},
  };
  // The stick is built once; each case writes a new grub.cod, because the build before it deleted
  // the old one.
  MakeUsbStick();
  for (const Case& c : cases) {
    WriteText(stick() / "efi" / "boot" / "grub.cod", EncipherGrubTemplate(c.lines, key));
    ASSERT_TRUE(BuildEfiMenu(build));
    // The category lines always go between the head and the tail taken from the template.
    EXPECT_EQ(Read("boot/grub/grub.cfg"), CrLf(c.head + kCategoryEntries + c.tail));
    // "Consumed" means the template file is removed once the menu is built.
    EXPECT_FALSE(fs::exists(stick() / "efi" / "boot" / "grub.cod"));
    EXPECT_EQ(GrubSyntax(stick() / "boot" / "grub" / "grub.cfg"), "");
  }
}

TEST_F(EfiMenuTest, CreaMenuGrub2RulesMakeOneCategoryLineAndASubMenuWithAnEntryEach) {
  // A template entry with an empty ID, found through the name "Live_DER". Each rule is a backslash
  // path, a title and then command fields. In them, name_software becomes the entry's Name and
  // DirEstrazione becomes its DirEstrazione, so "linux /DirEstrazione/vmlinuz boot=live" turns
  // into "linux /xeno/vmlinuz boot=live".
  Software& tmpl = Add(derivates, "", "Live_DER", kDerivatesFile);
  for (const char* title : {"name_software normal", "name_software safe", "name_software to RAM"})
    tmpl.Rules.push_back(
        {"CreaMenuGRUB2", std::string("boot\\grub\\xeno.cfg|") + title +
                              "|linux /DirEstrazione/vmlinuz boot=live|initrd /DirEstrazione/initrd.img"});
  // Xeno is in the Extra catalogue and is marked as a derivate of Live_DER, so its menus come from
  // the template rules and not from rules of its own.
  Software& xeno = Add(main_list, "ext-x", "Xeno", kExtraCatalogue);
  xeno.IsDerivate = true;
  xeno.Derivata = "Live_DER";
  xeno.DirEstrazione = "xeno";
  Software& lin = Add(main_list, "lnx-m", "Mint", kLinuxCatalogue);
  // A PathMenuEFI rule with several fields: the first is the title (here "Mint (UEFI)"), and each
  // later field becomes an indented line. Unlike the one-field rules of the first test, it gets no
  // grub_platform check.
  lin.Rules = {{"PathMenuEFI", "name_software (UEFI)|linux /mint/vmlinuz quiet|initrd /mint/initrd.lz"}};
  build.build_mode = "ISO";

  ASSERT_TRUE(BuildEfiMenu(build));
  // All three rules share one sub-menu path, so extra.cfg gets a single configfile line;
  // "boot\grub\xeno.cfg" becomes "/boot/grub/xeno.cfg".
  EXPECT_EQ(Read("boot/grub/extra.cfg"), CrLf("if [ -f /boot/grub/theme/extra.txt ]; then\n"
                                              "set theme=/boot/grub/theme/extra.txt\n"
                                              "export theme\n"
                                              "fi\n" +
                                              kBackToMain +
                                              "menuentry \"  Xeno\" {\n"
                                              "    configfile /boot/grub/xeno.cfg\n"
                                              "}\n"
                                              "#\n" +
                                              kBackToMain));
  // The sub-menu's back entry leads to extra.cfg, its category menu, and not to grub.cfg.
  std::string sub = "menuentry \"<== back\" {\n\t\tconfigfile /boot/grub/extra.cfg\n}\n";
  std::string entries;
  // Each rule gives one entry in the sub-menu, in rule order, with its title's name_software
  // replaced by "Xeno".
  for (const char* title : {"Xeno normal", "Xeno safe", "Xeno to RAM"})
    entries += std::string("menuentry \"  ") + title +
               "\" {\n    linux /xeno/vmlinuz boot=live\n    initrd /xeno/initrd.img\n}\n#\n";
  EXPECT_EQ(Read("boot/grub/xeno.cfg"), CrLf(sub + entries + sub));
  EXPECT_EQ(Read("boot/grub/linux.cfg"), CrLf(kThemeLinux + kBackToMain +
                                              "menuentry \"  Mint (UEFI)\" {\n"
                                              "    linux /mint/vmlinuz quiet\n"
                                              "    initrd /mint/initrd.lz\n"
                                              "}\n"
                                              "#\n" +
                                              kBackToMain));
  // The main menu is only searched for the two category links here, not compared whole.
  std::string main_menu = Read("boot/grub/grub.cfg");
  EXPECT_NE(main_menu.find("configfile /boot/grub/extra.cfg"), std::string::npos);
  EXPECT_NE(main_menu.find("configfile /boot/grub/linux.cfg"), std::string::npos);
  for (const char* f : {"grub.cfg", "linux.cfg", "extra.cfg", "xeno.cfg"})
    EXPECT_EQ(GrubSyntax(stick() / "boot" / "grub" / f), "");
}

TEST_F(EfiMenuTest, ASubMenuPathOutsideTheTargetIsRefused) {
  Software& s = Add(main_list, "lnx-e", "Evil", kLinuxCatalogue);
  // The sub-menu path climbs two levels above the stick root, written with backslashes.
  s.Rules = {{"CreaMenuGRUB2", "..\\..\\evil.cfg|Evil|linux /x"}};
  build.build_mode = "ISO";
  // A refused path makes the whole build return false.
  EXPECT_FALSE(BuildEfiMenu(build));
  // Neither folder above the stick may hold the file, whichever base the path would be taken from.
  EXPECT_FALSE(fs::exists(dir.path() / "evil.cfg"));
  EXPECT_FALSE(fs::exists(stick().parent_path().parent_path() / "evil.cfg"));
  // The reported error names the exception kind and the rule's path exactly as it was written.
  EXPECT_EQ(ui.status[kPanelActivity],
            "File handling error occurred. Details: EInOutError/path outside the target: ..\\..\\evil.cfg");
  // The Linux category menu must still be valid GRUB script after the refused rule.
  EXPECT_EQ(GrubSyntax(stick() / "boot" / "grub" / "linux.cfg"), "");
}

TEST_F(EfiMenuTest, UpdateWritesRecordedRulesAsTheyAre) {
  MakeUsbStick();
  bool extracted = false;
  // The lambda only records that UpdateEfiMenu called it; the test needs it to be called once the
  // update has run.
  ASSERT_TRUE(UpdateEfiMenu(build, [&] { extracted = true; }));
  EXPECT_TRUE(extracted);
  // No file check, no guard: every recorded one-field rule becomes an entry.
  std::string linux_menu = Read("boot/grub/linux.cfg");
  EXPECT_NE(linux_menu.find(CrLf("menuentry \"  Ubuntu \\\"Live\\\"\" {\n    configfile /missing.cfg\n}\n#\n")),
            std::string::npos);
  // Update mode writes no grub_platform check around the entries.
  EXPECT_EQ(linux_menu.find("grub_platform"), std::string::npos);
  // A category of recorded rules only gets its menu when a file of them is there.
  EXPECT_FALSE(fs::exists(stick() / "boot" / "grub" / "antivirus.cfg"));
  // The rules are written unchecked, yet the file must still be valid GRUB script.
  EXPECT_EQ(GrubSyntax(stick() / "boot" / "grub" / "linux.cfg"), "");
}

}  // namespace
}  // namespace velmo
