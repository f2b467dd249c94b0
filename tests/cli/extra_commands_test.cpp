// Needs installed programs: 7z
// velmo-cli efi, uefi-loader and extra: the Extra menu and the UEFI items from a terminal.

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/ini_entries.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// home starts as an empty temp folder, and commands run without --yes unless a test adds it.
struct ExtraCommandsTest : ::testing::Test {
  TempDir home;

  ProcessResult Run(std::vector<std::string> args) {
    return RunVelmoCli(home.path(), std::move(args), LaunchMode::ReadMerged);
  }
  // Both helpers return "section/key=value" strings, so a test compares a whole file at once.
  std::vector<std::string> Settings() const { return IniEntries(home.path() / "CFG" / "VELMO.ini"); }
  std::vector<std::string> Extra() const { return IniEntries(home.path() / "CFG" / "extra.ini"); }
};

TEST_F(ExtraCommandsTest, UseMenuEfiAndTheLoaderChoiceAreStored) {
  EXPECT_EQ(Run({"efi", "on"}).exit_code, 0);
  EXPECT_EQ(Settings(), std::vector<std::string>{"USB/MenuEFI=1"});
  // Turning the menus on twice still leaves a single MenuEFI line, and an unknown value is a usage
  // error, exit code 2.
  EXPECT_EQ(Run({"efi", "on"}).exit_code, 0);  // already on: stays on
  EXPECT_EQ(Settings(), std::vector<std::string>{"USB/MenuEFI=1"});
  EXPECT_EQ(Run({"efi", "maybe"}).exit_code, 2);

  // No terminal and no --yes: the question is answered No and nothing changes.
  auto declined = Run({"uefi-loader", "refind"});
  EXPECT_EQ(declined.exit_code, 1);
  EXPECT_NE(declined.output.find("Are you sure you want to choose rEFInd UEFI ?"), std::string::npos);
  auto chosen = Run({"--yes", "uefi-loader", "refind"});
  EXPECT_EQ(chosen.exit_code, 0);
  EXPECT_NE(chosen.output.find("rEFInd UEFI All done!"), std::string::npos);
  // Settings/UEFI=REFIND appears only after the confirmed run; the declined run added no line.
  EXPECT_EQ(Settings(), (std::vector<std::string>{"USB/MenuEFI=1", "Settings/UEFI=REFIND"}));
}

TEST_F(ExtraCommandsTest, SecureBootSwitchIsStoredBesideUseMenuEfi) {
  auto on = Run({"efi", "secure-boot", "on"});
  EXPECT_EQ(on.exit_code, 0) << on.output;
  EXPECT_NE(on.output.find("Enable Signed for Secure Boot: on"), std::string::npos) << on.output;
  // Without the UEFI menus the switch has nothing to act on: the command says so.
  EXPECT_NE(on.output.find("velmo-cli efi on"), std::string::npos) << on.output;
  EXPECT_EQ(Settings(), std::vector<std::string>{"USB/EfiSecureBoot=1"});
  EXPECT_EQ(Run({"efi", "on"}).exit_code, 0);
  auto off = Run({"efi", "secure-boot", "off"});
  EXPECT_EQ(off.exit_code, 0) << off.output;
  // off writes 0 rather than removing the key.
  EXPECT_EQ(Settings(), (std::vector<std::string>{"USB/EfiSecureBoot=0", "USB/MenuEFI=1"}));
  EXPECT_EQ(Run({"efi", "secure-boot", "maybe"}).exit_code, 2);
  EXPECT_EQ(Run({"efi", "secure-boot"}).exit_code, 2);
  EXPECT_EQ(Run({"efi"}).exit_code, 2);
  // The usage errors above, each exit code 2, leave VELMO.ini as it was.
  EXPECT_EQ(Settings(), (std::vector<std::string>{"USB/EfiSecureBoot=0", "USB/MenuEFI=1"}));
}

TEST_F(ExtraCommandsTest, ExtraMenuCommandsEditExtraIni) {
  fs::path files = home.path() / "files";
  WriteText(files / "notes.txt", "12345");
  WriteText(files / "docs" / "a.txt", "abc");
  WriteText(files / "menu.cfg", "label x\n");

  EXPECT_EQ(Run({"extra", "add-file", (files / "notes.txt").string()}).exit_code, 0);
  // A missing file is refused with exit code 1 and adds no line, as the full comparison below
  // shows.
  EXPECT_EQ(Run({"extra", "add-file", (files / "missing.txt").string()}).exit_code, 1);
  EXPECT_EQ(Run({"extra", "add-folder", (files / "docs").string()}).exit_code, 0);
  EXPECT_EQ(Run({"extra", "add-item", "Grub Disk", "/boot/grub.exe", "APPEND --config-file=\"a; b\""}).exit_code, 0);
  auto empty_name = Run({"extra", "add-item", "", "/k", "x"});
  EXPECT_EQ(empty_name.exit_code, 1);
  EXPECT_NE(empty_name.output.find("Insert the name"), std::string::npos);
  EXPECT_EQ(Run({"extra", "load-menu-isolinux", (files / "menu.cfg").string()}).exit_code, 0);
  // Each menu item goes into its own Item_Menu_N section, numbered from 0. The append text is
  // stored as given, with its quotes and semicolon.
  EXPECT_EQ(Extra(), (std::vector<std::string>{
                         "Extra/personal_files=" + (files / "notes.txt").string(),
                         "Extra/personal_folders=" + (files / "docs").string(),
                         "Extra/menu_isolinux=" + (files / "menu.cfg").string(),
                         "Item_Menu_0/item_name=Grub Disk",
                         "Item_Menu_0/item_kernel=/boot/grub.exe",
                         "Item_Menu_0/item_append=APPEND --config-file=\"a; b\"",
                     }));
  auto list = Run({"extra", "list"});
  EXPECT_EQ(list.exit_code, 0);
  // 8.00 b is the sum of notes.txt (5 bytes) and docs/a.txt (3 bytes).
  EXPECT_NE(list.output.find("Personal files size: 8.00 b"), std::string::npos) << list.output;

  // remove-item asks a question, so --yes is given. After the three removals, extra.ini holds no
  // entries.
  EXPECT_EQ(Run({"--yes", "extra", "remove-item", "Grub Disk"}).exit_code, 0);
  EXPECT_EQ(Run({"extra", "reset-menu"}).exit_code, 0);
  EXPECT_EQ(Run({"extra", "reset-files"}).exit_code, 0);
  EXPECT_EQ(Extra(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmo
