// MenuEuristico and MenuGrub2ToSyslinux as rule commands: rule lines run through RunRule
// against an image's isolinux.cfg and grub.cfg laid out in the build base.

#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "builder/rules/menu_rule_commands.h"
#include "builder/rules/rule_interpreter.h"
#include "catalogue/catalogue_files.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// A one-entry isolinux menu booting with boot=cdrom. MenuEuristico is expected to turn it into a
// grub entry with boot=usb.
const char* const kIsolinuxCfg =
    "default vesamenu.c32\n"
    "label live\n"
    "  menu label ^Try Live\n"
    "  kernel /casper/vmlinuz\n"
    "  append initrd=/casper/initrd boot=cdrom quiet ---\n";

// The grub menu that MenuGrub2ToSyslinux converts into a syslinux menu.
const char* const kGrubCfg =
    "set timeout=5\n"
    "menuentry \"Try Live\" --class ubuntu {\n"
    "\tlinux\t/casper/vmlinuz boot=cdrom quiet ---\n"
    "\tinitrd\t/casper/initrd\n"
    "}\n";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class MenuRuleCommandsTest : public BuilderTest {
 protected:
  // The menu commands are registered into RuleCommands() before any RunRule. EFI is on and the
  // entry's TextHelp is set, which the written grub menu shows on its echo line.
  MenuRuleCommandsTest() {
    RegisterMenuRuleCommands(RuleCommands());
    th.options.EfiEnabled = true;
    entry.SourceFile = kLinuxCatalogue;
    entry.TextHelp = "The live system";
    // Written in capitals, as some images carry it: rule paths find it ignoring case.
    Put("ISOLINUX/ISOLINUX.CFG", kIsolinuxCfg);
    Put("boot/grub/grub.cfg", kGrubCfg);
  }
};

TEST_F(MenuRuleCommandsTest, MenuEuristicoWritesTheGrubMenuOfTheIsolinuxEntries) {
  // The rule's lowercase path still finds the ISOLINUX/ISOLINUX.CFG file written in capitals.
  EXPECT_TRUE(RunRule(th, entry, "MenuEuristico", "isolinux/isolinux.cfg|boot/grub/lnx-test.cfg"));
  const std::string menu = Get("boot/grub/lnx-test.cfg");
  EXPECT_TRUE(Has(menu, "menuentry \"  ^Try Live\" {")) << menu;
  EXPECT_TRUE(Has(menu, "    echo \"The live system\"")) << menu;
  EXPECT_TRUE(Has(menu, "    linux /casper/vmlinuz boot=usb quiet ---")) << menu;  // a USB build
  EXPECT_TRUE(Has(menu, "    initrd /casper/initrd")) << menu;
  EXPECT_TRUE(Has(menu, "    configfile /boot/grub/linux.cfg")) << menu;
  // An empty error.log confirms that the command found its source and wrote without complaint.
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(MenuRuleCommandsTest, MenuEuristicoRunsOnlyForUefiMenusOffNtfsAndKeepsAnExistingMenu) {
  struct Case {
    bool efi;
    std::string file_system;
    bool writes;
  } cases[] = {{false, "FAT32", false}, {true, "NTFS", false}, {true, "ntfs", false}, {true, "exFAT", true}};
  for (const auto& c : cases) {
    fs::remove(base() / "boot/grub/lnx-test.cfg");
    th.options.EfiEnabled = c.efi;
    th.target.FileSystem = c.file_system;
    // RunRule reports success even when the command writes nothing.
    EXPECT_TRUE(RunRule(th, entry, "MenuEuristico", "isolinux/isolinux.cfg|boot/grub/lnx-test.cfg"));
    EXPECT_EQ(fs::exists(base() / "boot/grub/lnx-test.cfg"), c.writes) << c.efi << " " << c.file_system;
  }
  Put("boot/grub/lnx-test.cfg", "kept\n");
  RunRule(th, entry, "MenuEuristico", "isolinux/isolinux.cfg|boot/grub/lnx-test.cfg");
  // A destination that already exists is left exactly as it was.
  EXPECT_EQ(Get("boot/grub/lnx-test.cfg"), "kept\n");
}

TEST_F(MenuRuleCommandsTest, MenuGrub2ToSyslinuxWritesTheSyslinuxMenuEveryTime) {
  th.options.EfiEnabled = false;  // not a UEFI command: it runs all the same
  // A stale file at the destination is overwritten, unlike MenuEuristico's existing menu.
  Put("VELMO/live.cfg", "old\n");
  EXPECT_TRUE(RunRule(th, entry, "MenuGrub2ToSyslinux", "boot/grub/grub.cfg|VELMO/live.cfg"));
  const std::string menu = Get("VELMO/live.cfg");
  // The grub menuentry title, with its --class option, becomes the label after "Menu ".
  EXPECT_TRUE(Has(menu, "label Menu Try Live --class ubuntu")) << menu;
  EXPECT_TRUE(Has(menu, "kernel /casper/vmlinuz")) << menu;
  EXPECT_TRUE(Has(menu, "initrd /casper/initrd")) << menu;
  // The kernel options move to an APPEND line in capitals, with boot=cdrom changed to boot=usb.
  EXPECT_TRUE(Has(menu, "APPEND boot=usb quiet ---")) << menu;
  EXPECT_FALSE(Has(menu, "old")) << menu;
}

// A direct build writes onto the stick itself: the base is the target root.
TEST_F(MenuRuleCommandsTest, TheBaseOfADirectBuildIsTheTarget) {
  th.options.Direct = true;
  // The check confirms that base() follows Direct before the menu is written.
  ASSERT_EQ(base(), th.target.Root);
  Put("isolinux/isolinux.cfg", kIsolinuxCfg);
  RunRule(th, entry, "MenuEuristico", "isolinux/isolinux.cfg|boot/grub/lnx-test.cfg");
  EXPECT_TRUE(fs::is_regular_file(th.target.Root / "boot/grub/lnx-test.cfg"));
  // Nothing is written under the temporary folder in a direct build.
  EXPECT_FALSE(fs::exists(th.options.Temp / "boot/grub/lnx-test.cfg"));
}

TEST_F(MenuRuleCommandsTest, AMissingSourceLeavesTheNotFoundLine) {
  for (const char* command : {"MenuEuristico", "MenuGrub2ToSyslinux"}) {
    // error.log is removed each round, so the expected line must be at offset 0.
    fs::remove(base() / "error.log");
    RunRule(th, entry, command, "isolinux/missing.cfg|boot/grub/out.cfg");
    // Both commands log under the MenuEuristico name, and the line names the output path rather
    // than the missing source.
    EXPECT_EQ(ErrorLog().find("MenuEuristico: " + (base() / "boot/grub/out.cfg").string() + " not found"), 0u)
        << command << ": " << ErrorLog();
    EXPECT_FALSE(fs::exists(base() / "boot/grub/out.cfg")) << command;
  }
}

// Rule lines come from catalogue updates: neither the file read nor the file written
// may lie outside the build base.
TEST_F(MenuRuleCommandsTest, PathsThatLeaveTheBaseAreRefused) {
  // A real file outside the base means a read that escaped would find something to read.
  WriteText(dir.path() / "outside.cfg", kIsolinuxCfg);
  struct Case {
    const char* command;
    const char* arguments;
    const char* refused;
  } cases[] = {
      {"MenuEuristico", "isolinux/isolinux.cfg|../escape.cfg", "..\\escape.cfg"},
      {"MenuEuristico", "boot/../../outside.cfg|boot/grub/in.cfg", "boot\\..\\..\\outside.cfg"},
      {"MenuGrub2ToSyslinux", "boot/grub/grub.cfg|../escape.cfg", "..\\escape.cfg"},
      {"MenuGrub2ToSyslinux", "../outside.cfg|VELMO/in.cfg", "..\\outside.cfg"},
  };
  for (const auto& c : cases) {
    fs::remove(base() / "error.log");
    // RunRule still returns true; the refusal shows only in error.log.
    EXPECT_TRUE(RunRule(th, entry, c.command, c.arguments));
    EXPECT_FALSE(fs::exists(dir.path() / "escape.cfg")) << c.arguments;
    EXPECT_FALSE(fs::exists(base() / "boot/grub/in.cfg")) << c.arguments;
    EXPECT_FALSE(fs::exists(base() / "VELMO/in.cfg")) << c.arguments;
    EXPECT_TRUE(Has(ErrorLog(), std::string("Rule path ") + c.refused + " refused")) << ErrorLog();
  }
}

}  // namespace
}  // namespace velmo
