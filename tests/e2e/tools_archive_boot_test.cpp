// The boot files of the built tools archive boot for real: the isolinux set laid out as
// a build lays it out (BIOS, SeaBIOS), and the GRUB 2 EFI image finding the stick's menu
// by /copyng_VELMO (UEFI, OVMF).

#include <gtest/gtest.h>

#include "app/tool_table.h"
#include "builder/iso/iso_image.h"
#include "platform/process.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

const fs::path kArchive = fs::path(VELMO_HOME_DIR) / "VELMO_1";

// "7z e" of the patterns into `out`, as the build takes the boot files apart.
void Extract(const std::string& mode, const fs::path& out, const std::vector<std::string>& patterns) {
  std::vector<std::string> argv = {"7z", mode, "-y", "-ssc-", "-o" + out.string(), kArchive.string()};
  argv.insert(argv.end(), patterns.begin(), patterns.end());
  auto run = RunMerged(argv);
  ASSERT_TRUE(run.ok()) << run.output;
}

TEST(ToolsArchiveBootTest, IsolinuxSetShowsVesamenuUnderBios) {
  TempDir dir;
  fs::path root = dir.path() / "root";
  Extract("e", root, {"ISO/isolinux/copyng_VELMO", "ISO/isolinux/memdisk", "ISO/isolinux/*"});
  Extract("e", root / "VELMO", {"ISO/isolinux/*.C32"});
  Extract("e", root / "VELMO", {"ISO/isolinux/VELMO/*"});
  // The menus' own header lines; the only entry reboots, which ends QEMU (-no-reboot).
  WriteText(root / "isolinux.cfg",
            "SERIAL 0 115200\ndefault /vesamenu.c32\nprompt 0\ntimeout 10\n"
            "menu background /VELMO/VELMO.png\nMENU RESOLUTION 640 480\n"
            "label Reboot\n  menu label ^Reboot\n  menu default\n  KERNEL /reboot.c32\nF1 VELMO/help.msg\n");
  fs::path iso = dir.path() / "velmo.iso";
  // The image as the build makes it: the tool table's mkisofs with the build's arguments.
  auto mkisofs = ResolveTool("mkisofs.exe");
  ASSERT_TRUE(mkisofs) << "xorriso or genisoimage needed";
  auto mk = RunMerged(mkisofs->Command(MkisofsArguments(iso, root)));
  ASSERT_TRUE(fs::exists(iso)) << mk.output;

  fs::path serial = dir.path() / "serial.txt";
  auto qemu = RunMerged({"qemu-system-x86_64", "-m", "256", "-display", "none", "-no-reboot", "-nic", "none", "-serial",
                         "file:" + serial.string(), "-cdrom", iso.string(), "-boot", "d"},
                        60000);
  EXPECT_FALSE(qemu.killed) << "no reboot: the menu did not come up";
  auto text = ReadText(serial).value_or("");
  EXPECT_NE(text.find("ISOLINUX"), std::string::npos) << text;
  EXPECT_NE(text.find("Automatic boot in"), std::string::npos) << text;
}

TEST(ToolsArchiveBootTest, GrubEfiFindsTheSticksMenu) {
  TempDir dir;
  fs::path root = dir.path() / "root";
  Extract("x", root, {"efi", "boot"});
  Extract("e", root, {"ISO/isolinux/copyng_VELMO"});
  WriteText(root / "boot" / "grub" / "grub.cfg", "echo VELMO-GRUB-MENU-REACHED\nsleep 1\nhalt\n");

  // A FAT32 stick image with one partition, filled without mounting.
  fs::path image = dir.path() / "stick.img";
  ASSERT_TRUE(RunMerged({"truncate", "-s", "64M", image.string()}).ok());
  fs::path layout = dir.path() / "layout";
  WriteText(layout, "start=2048, type=c, bootable\n");
  ASSERT_TRUE(RunMerged({"sh", "-c", "sfdisk -q \"$0\" < \"$1\"", image.string(), layout.string()}).ok());
  auto mkfs =
      RunMerged({"mkfs.fat", "-F", "32", "-n", "VELMO", "--offset", "2048", "-h", "2048", image.string(), "64512"});
  ASSERT_TRUE(mkfs.ok()) << mkfs.output;
  std::vector<std::string> mcopy = {"mcopy", "-s", "-Q", "-D", "o", "-i", image.string() + "@@1048576"};
  for (const auto& entry : fs::directory_iterator(root)) mcopy.push_back(entry.path().string());
  mcopy.push_back("::/");
  auto copied = RunMerged(mcopy);
  ASSERT_TRUE(copied.ok()) << copied.output;

  fs::path serial = dir.path() / "serial.txt";
  std::vector<std::string> argv = {"qemu-system-x86_64", "-m",   "256",  "-display", "none",
                                   "-no-reboot",         "-nic", "none", "-serial",  "file:" + serial.string()};
  for (const auto& arg : OvmfFirmware(dir.path())) argv.push_back(arg);
  argv.insert(argv.end(), {"-drive", "file=" + image.string() + ",format=raw"});
  auto qemu = RunMerged(argv, 90000);
  auto text = ReadText(serial).value_or("");
  EXPECT_NE(text.find("VELMO-GRUB-MENU-REACHED"), std::string::npos) << text.substr(0, 2000);
  EXPECT_FALSE(qemu.killed);
}

}  // namespace
}  // namespace velmo
