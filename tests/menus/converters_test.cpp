// Needs installed programs: grub-script-check
// MenuEuristico and MenuGrub2ToSyslinux on the shapes real images bring along.

#include <gtest/gtest.h>

#include "catalogue/catalogue_files.h"
#include "menus/menu_converters.h"
#include "menus/menus_fixture.h"
#include "menus/syslinux_check.h"
#include "platform/process.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Splits at each '\n' and drops a last piece with no newline after it, so "a\nb" gives just {"a"}
// and "" gives nothing; every text below ends with '\n', so none of it is lost.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

// Puts a '\n' after every line, so Joined(Lines(s)) == s for any s that ends with a newline; the
// expected texts are compared in that form.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The GRUB entry that each IsolinuxToGrub2 result below is expected to start and end with, even
// when no entry of the source survives.
const std::string kLinuxBack =
    "menuentry \"Linux\" {\n"
    "    echo \"Loading Linux menu...\"\n"
    "    configfile /boot/grub/linux.cfg\n"
    "}\n";

// Every test converts on behalf of the same catalogue entry, whose fields show up in the output:
// TextHelp is echoed when a syslinux entry has no text help of its own, and DirEstrazione replaces
// that word in GRUB titles.
class ConvertersTest : public MenusTest {
 protected:
  ConvertersTest() {
    entry.ID = "lnx-live";
    entry.Name = "Live";
    entry.SourceFile = kLinuxCatalogue;
    entry.TextHelp = "Catalogue help";
    entry.DirEstrazione = "rescue";
  }
  Software entry;
};

// Lower- and upper-case keywords are read alike, and an initrd= option is taken out of the APPEND
// line and moved to its own initrd line.
TEST_F(ConvertersTest, SeparateInitrdLinesAndInitrdInTheAppendLineGiveTheSameGrubEntry) {
  const std::string separate =
      "default vesamenu.c32\n"
      "label live\n"
      "\tmenu label ^Live (amd64)\n"
      "\tkernel /live/vmlinuz\n"
      "\tinitrd /live/initrd.img\n"
      "\tappend boot=live components quiet\n";
  const std::string in_append =
      "DEFAULT vesamenu.c32\n"
      "LABEL live\n"
      "MENU LABEL ^Live (amd64)\n"
      "KERNEL /live/vmlinuz\n"
      "APPEND initrd=/live/initrd.img boot=live components quiet\n";
  // No TEXT HELP block in either source, so the echo falls back to entry.TextHelp; the menu label
  // keeps its caret and gains two leading spaces.
  const std::string expected = kLinuxBack + "\n" +
                               "menuentry \"  ^Live (amd64)\" {\n"
                               "    echo \"Catalogue help\"\n"
                               "    linux /live/vmlinuz boot=live components quiet\n"
                               "    initrd /live/initrd.img\n"
                               "}\n"
                               "\n" +
                               kLinuxBack;
  EXPECT_EQ(Joined(IsolinuxToGrub2(Lines(separate), entry, false)), expected);
  EXPECT_EQ(Joined(IsolinuxToGrub2(Lines(in_append), entry, false)), expected);
}

// Only entries with a Linux kernel survive: memtest (no append), localboot and hdt.c32 are
// dropped, and so are timeout and the menu title.
TEST_F(ConvertersTest, IsolinuxEntriesKeepCaretHelpAndBecomeWholePathsWhileBiosOnlyEntriesGo) {
  const std::string cfg =
      "default vesamenu.c32\n"
      "timeout 300\n"
      "menu title Live \"CD\"\n"
      "label live\n"
      "  menu label ^Try Ubuntu without installing\n"
      "  kernel /casper/vmlinuz\n"
      "  append  file=/cdrom/preseed/ubuntu.seed boot=casper initrd=/casper/initrd quiet splash ---\n"
      "  text help\n"
      "    Run Ubuntu without changing\n"
      "    your \"computer\".\n"
      "  endtext\n"
      "label memtest\n"
      "  menu label Test ^memory\n"
      "  kernel /install/mt86plus\n"
      "label hd\n"
      "  menu label ^Boot from first hard disk\n"
      "  localboot 0x80\n"
      "label hdt\n"
      "  menu label ^Hardware Detection Tool\n"
      "  kernel hdt.c32\n"
      "  append modules_pcimap=modules.pcimap\n"
      "LABEL arch64\n"
      "TEXT HELP\n"
      "Boot the Arch Linux medium.\n"
      "ENDTEXT\n"
      "MENU LABEL Arch Linux (x86_64, BIOS)\n"
      "LINUX boot/x86_64/vmlinuz-linux\n"
      "INITRD boot/intel-ucode.img,/arch/boot/x86_64/initramfs-linux.img\n"
      "APPEND archisobasedir=arch boot=cdrom cow_spacesize=1G boot=cdrom\n";
  // The help lines are joined with a space and their quotes escaped, the doubled space after
  // append collapses, relative paths get the "/arch" prefix, and the comma-separated INITRD list
  // becomes space-separated. With the third argument true, the first boot=cdrom turns into
  // boot=usb while the repeated one stays.
  const std::string expected =
      kLinuxBack + "\n" +
      "menuentry \"  ^Try Ubuntu without installing\" {\n"
      "    echo \"Run Ubuntu without changing your \\\"computer\\\".\"\n"
      "    linux /casper/vmlinuz file=/cdrom/preseed/ubuntu.seed boot=casper quiet splash ---\n"
      "    initrd /casper/initrd\n"
      "}\n"
      "\n"
      "menuentry \"  Arch Linux (x86_64, BIOS)\" {\n"
      "    echo \"Boot the Arch Linux medium.\"\n"
      "    linux /arch/boot/x86_64/vmlinuz-linux archisobasedir=arch boot=usb "
      "cow_spacesize=1G boot=cdrom\n"
      "    initrd /arch/boot/intel-ucode.img /arch/boot/x86_64/initramfs-linux.img\n"
      "}\n"
      "\n" +
      kLinuxBack;
  EXPECT_EQ(Joined(IsolinuxToGrub2(Lines(cfg), entry, true, "/arch")), expected);

  // The written file passes GRUB's own syntax check.
  WriteText(stick() / "arch" / "isolinux.cfg", cfg);
  // Job paths use backslashes and are relative to the stick; the menu written from
  // arch\isolinux.cfg must equal the in-memory conversion made with the "/arch" prefix, with CRLF
  // line ends.
  ConverterJob job{stick(), "USB", &entry, "arch\\isolinux.cfg", "boot\\grub\\live.cfg"};
  ASSERT_EQ(WriteGrubMenuFromSyslinux(job), ConverterResult::kWritten);
  EXPECT_EQ(Read("boot/grub/live.cfg"), CrLf(expected));
  ProcessOptions merged;
  merged.mode = LaunchMode::ReadMerged;
  // grub-script-check has to be installed; it reads the CRLF file exactly as it was written.
  ProcessResult check = RunProcess({"grub-script-check", (stick() / "boot" / "grub" / "live.cfg").string()}, merged);
  EXPECT_TRUE(check.ok()) << check.output;
}

// Only a localboot entry and a chain.c32 entry, neither of which survives, so just the two back
// entries remain with one blank line between them.
TEST_F(ConvertersTest, AConfigurationWithoutBootableEntriesGivesNoStrayBrace) {
  const std::string cfg = "label hd\n  localboot 0x80\nlabel c\n  kernel chain.c32\n  append hd0\n";
  EXPECT_EQ(Joined(IsolinuxToGrub2(Lines(cfg), entry, false)), kLinuxBack + "\n" + kLinuxBack);
}

// A target that already exists is left alone and the call reports kSkipped, even though the source
// is there and convertible.
TEST_F(ConvertersTest, MenuEuristicoSkipsAnExistingMenuAndLogsAMissingSource) {
  WriteText(stick() / "boot" / "grub" / "live.cfg", "kept\n");
  WriteText(stick() / "isolinux" / "isolinux.cfg", "label a\nkernel /a\nappend b\n");
  ConverterJob job{stick(), "USB", &entry, "isolinux\\isolinux.cfg", "boot\\grub\\live.cfg"};
  EXPECT_EQ(WriteGrubMenuFromSyslinux(job), ConverterResult::kSkipped);
  EXPECT_EQ(Read("boot/grub/live.cfg"), "kept\n");

  // With the source gone, nothing is created, and error.log starts with a line naming the target
  // path, in forward slashes, not the missing source.
  job.source = "isolinux\\gone.cfg";
  job.target = "boot\\grub\\other.cfg";
  EXPECT_EQ(WriteGrubMenuFromSyslinux(job), ConverterResult::kSourceMissing);
  EXPECT_FALSE(fs::exists(stick() / "boot" / "grub" / "other.cfg"));
  EXPECT_EQ(Read("error.log").find("MenuEuristico: " + stick().string() + "/boot/grub/other.cfg not found"), 0u);

  // A path that leaves the output folder is refused the same way.
  job.source = "..\\..\\etc\\passwd";
  // The source climbs out of the stick with "..", and the result is kSourceMissing, the same as
  // for a file that is not there.
  EXPECT_EQ(WriteGrubMenuFromSyslinux(job), ConverterResult::kSourceMissing);
}

// Shapes real images bring along: a graphics block outside any entry, tab separators, linux16,
// $linux and $initrd variables, a doubled leading slash, several initrds on one line, and options
// after the title.
const char* const kGrubCfg =
    "if loadfont /boot/grub/font.pf2 ; then\n"
    "\tset gfxmode=auto\n"
    "\tinsmod efi_gop\n"
    "\tterminal_output gfxterm\n"
    "fi\n"
    "\n"
    "menuentry \"Try or Install Ubuntu\" --class ubuntu {\n"
    "\tset gfxpayload=keep\n"
    "\tlinux\t/casper/vmlinuz  file=/cdrom/preseed/ubuntu.seed boot=casper quiet splash ---\n"
    "\tinitrd\t/casper/initrd\n"
    "}\n"
    "menuentry \"Ubuntu (safe graphics)\" --class ubuntu --hotkey=s {\n"
    "\tlinux16 /casper/vmlinuz nomodeset boot=cdrom\n"
    "\tinitrd /casper/initrd\n"
    "}\n"
    "menuentry \"Arch Linux install medium (x86_64, UEFI)\" --class arch --id 'archlinux' {\n"
    "    linux /arch/boot/x86_64/vmlinuz-linux archisobasedir=arch archisolabel=ARCH_202401\n"
    "    initrd /arch/boot/intel-ucode.img /arch/boot/x86_64/initramfs-linux.img\n"
    "}\n"
    "menuentry \"Memory test\" {\n"
    "\tlinux16 /boot/memtest86+x64.bin\n"
    "}\n"
    "menuentry \"DirEstrazione tools\" {\n"
    "\t$linux /DirEstrazione/vmlinuz quiet\n"
    "\t$initrd //DirEstrazione/initrd.gz\n"
    "}\n";

TEST_F(ConvertersTest, Grub2EntriesBecomeSyslinuxEntriesWithTheirOptionsInTheTitle) {
  // Each title, options and all, becomes both label and menu label, and entries are separated by
  // "#". Every kernel command becomes kernel, initrds are joined with commas, and the remaining
  // options go to APPEND. The memory test has neither initrd nor APPEND, "//DirEstrazione"
  // collapses to one slash, and only the title's DirEstrazione becomes "rescue".
  const std::string expected =
      "# File built for VELMO\n"
      "# Euristic Test\n"
      "#\n"
      "default /vesamenu.c32\n"
      "prompt 0\n"
      "menu title VELMO\n"
      "MENU SEPARATOR\n"
      "menu background /VELMO/VELMO.png\n"
      "MENU RESOLUTION 640 480\n"
      "MENU TABMSG  F1 Help\n"
      "menu color title\t* #CCCC66 *\n"
      "menu color border\t* #00000000 #00000000 none\n"
      "menu color sel\t\t* #ffffffff #003366 *\n"
      "menu color hotsel\t1;7;37;40 #ffffffff #003366 *\n"
      "menu color tabmsg\t* #ffffffff #00000000 *\n"
      "menu color help\t\t37;40 #ffdddd00 #00000000 none\n"
      "MENU WIDTH 65\nMENU MARGIN 5\nMENU ROWS 16\nMENU TABMSGROW 30\nMENU CMDLINEROW 23\nMENU ENDROW -1\n"
      "MENU TIMEOUTROW -8\nMENU HIDDENROW -2\nMENU HELPMSGROW 26\nMENU HSHIFT 1\nMENU VSHIFT 1\n"
      "#\n"
      "#\n"
      "label Menu Try or Install Ubuntu --class ubuntu\n"
      "Menu label Try or Install Ubuntu --class ubuntu\n"
      "kernel /casper/vmlinuz\n"
      "initrd /casper/initrd\n"
      "APPEND file=/cdrom/preseed/ubuntu.seed boot=casper quiet splash ---\n"
      "#\n"
      "label Menu Ubuntu (safe graphics) --class ubuntu --hotkey=s\n"
      "Menu label Ubuntu (safe graphics) --class ubuntu --hotkey=s\n"
      "kernel /casper/vmlinuz\n"
      "initrd /casper/initrd\n"
      "APPEND nomodeset boot=usb\n"
      "#\n"
      "label Menu Arch Linux install medium (x86_64, UEFI) --class arch --id 'archlinux'\n"
      "Menu label Arch Linux install medium (x86_64, UEFI) --class arch --id 'archlinux'\n"
      "kernel /arch/boot/x86_64/vmlinuz-linux\n"
      "initrd /arch/boot/intel-ucode.img,/arch/boot/x86_64/initramfs-linux.img\n"
      "APPEND archisobasedir=arch archisolabel=ARCH_202401\n"
      "#\n"
      "label Menu Memory test\n"
      "Menu label Memory test\n"
      "kernel /boot/memtest86+x64.bin\n"
      "#\n"
      "label Menu rescue tools\n"
      "Menu label rescue tools\n"
      "kernel /DirEstrazione/vmlinuz\n"
      "initrd /DirEstrazione/initrd.gz\n"
      "APPEND quiet\n";
  EXPECT_EQ(Joined(Grub2ToSyslinux(Lines(kGrubCfg), entry, true)), expected);

  WriteText(stick() / "EFI" / "BOOT" / "grub.cfg", kGrubCfg);
  WriteText(stick() / "live" / "syslinux.cfg", "old\n");
  // The file is written under EFI/BOOT but asked for as efi\boot, and the write still succeeds.
  ConverterJob job{stick(), "USB", &entry, "efi\\boot\\grub.cfg", "live\\syslinux.cfg"};
  // Unlike the GRUB direction, an existing syslinux.cfg is replaced rather than skipped.
  ASSERT_EQ(WriteSyslinuxMenuFromGrub(job), ConverterResult::kWritten);  // always rewritten
  EXPECT_EQ(Read("live/syslinux.cfg"), CrLf(expected));
  // The written menu must give no syslinux problems at all.
  EXPECT_EQ(SyslinuxProblems(stick(), "live/syslinux.cfg"), std::vector<std::string>{});

  // The error.log line again names the target, live/syslinux.cfg, not the missing source.
  job.source = "efi\\boot\\none.cfg";
  EXPECT_EQ(WriteSyslinuxMenuFromGrub(job), ConverterResult::kSourceMissing);
  EXPECT_NE(Read("error.log").find("MenuEuristico: " + stick().string() + "/live/syslinux.cfg not found"),
            std::string::npos);
}

}  // namespace
}  // namespace velmo
