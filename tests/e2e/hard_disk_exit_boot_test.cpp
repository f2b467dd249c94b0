// End-to-end: the way out of the stick's GRUB main menu under UEFI. OVMF boots a stick
// image built by velmo-cli with "Use menu EFI" on; a second disk carries an EFI system
// partition whose /EFI/BOOT/BOOTX64.EFI is a small GRUB that prints a marker. "Boot
// from first hard disk", the last entry of the main menu, must start that loader: a
// UEFI GRUB cannot chain the boot sector the BIOS menus chain.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/grub_screen.h"
#include "support/live_fixture.h"
#include "support/program_folder.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kEntry = "s-lnx-E2E-0001-01";
constexpr const char* kOtherDiskMarker = "VELMO-OTHER-DISK-LOADER-STARTED";

class HardDiskExitBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    if (!OvmfInstalled()) GTEST_SKIP() << "OVMF is not installed (" << kOvmfCode << ")";
    if (FindProgram("grub-mkstandalone").empty()) GTEST_SKIP() << "grub-mkstandalone is not installed";
    std::string error;
    live_ = LiveFixtureIso(&error);
    if (live_.empty()) GTEST_SKIP() << error;
    CopyBuiltProgramFolder(home());
    EncipherInto(fs::path(VELMO_TEST_DATA) / "e2e" / "QIX_LNX.xml", home() / "CFG" / "QIX_LNX.xml");
  }

  fs::path home() const { return dir_.path() / "home"; }

  ProcessResult Cli(const std::vector<std::string>& args) { return RunCopiedCli(home(), args); }

  // A 34 MiB disk with one EFI system partition (FAT) at 1 MiB whose removable-media
  // loader prints the marker and powers the machine off.
  void MakeOtherDisk() {
    fs::path cfg = dir_.path() / "other.cfg";
    std::ofstream(cfg) << "echo \"" << kOtherDiskMarker << "\"\nsleep 3\nhalt\n";
    fs::path efi = dir_.path() / "BOOTX64.EFI";
    ProcessResult made =
        RunMerged({"grub-mkstandalone", "-O", "x86_64-efi", "--locales=", "--fonts=", "--themes=", "-o", efi.string(),
                   "boot/grub/grub.cfg=" + cfg.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    ASSERT_TRUE(RunMerged({"truncate", "-s", "34M", other_.string()}).ok());
    fs::path layout = dir_.path() / "other.sfdisk";
    std::ofstream(layout) << "label: dos\nstart=2048, type=ef\n";
    ProcessResult parted =
        RunMerged({"sh", "-c", "sfdisk --no-tell-kernel \"$0\" < \"$1\"", other_.string(), layout.string()});
    ASSERT_TRUE(parted.ok()) << parted.output;
    // 34 MiB less the first MiB, in 1 KiB blocks.
    ProcessResult fat = RunMerged(
        {"mkfs.fat", "-F", "32", "-n", "OTHERESP", "--offset", "2048", "-h", "2048", other_.string(), "33792"});
    ASSERT_TRUE(fat.ok()) << fat.output;
    const std::string at = other_.string() + "@@1048576";
    ASSERT_TRUE(RunMerged({"mmd", "-i", at, "::/EFI", "::/EFI/BOOT"}).ok());
    ProcessResult copied = RunMerged({"mcopy", "-i", at, efi.string(), "::/EFI/BOOT/BOOTX64.EFI"});
    ASSERT_TRUE(copied.ok()) << copied.output;
  }

  TempDir dir_;
  fs::path live_;
  fs::path stick_ = dir_.path() / "stick.img";
  fs::path other_ = dir_.path() / "other.img";
};

TEST_F(HardDiskExitBoot, BootFromFirstHardDiskStartsTheOtherDisksEfiLoaderUnderUefi) {
  for (const std::vector<std::string>& step : {std::vector<std::string>{"efi", "on"},
                                               {"deselect", "--all"},
                                               {"assign", kEntry, live_.string()},
                                               {"select", kEntry}}) {
    ProcessResult r = Cli(step);
    ASSERT_TRUE(r.ok()) << step[0] << ": " << r.output;
  }
  ProcessResult built = Cli({"build-usb", "--image", stick_.string(), "--size", "128M"});
  ASSERT_TRUE(built.ok()) << built.output;
  MakeOtherDisk();

  QemuDriver qemu;
  QemuOptions options;
  options.work_dir = dir_.path() / "uefi";
  options.media = OvmfFirmware(options.work_dir);
  // The stick is the first disk (primary master), so OVMF boots it; the other disk comes
  // second. (No bootindex: with one, OVMF connects only the devices it lists, and GRUB
  // would not see the other disk at all.)
  options.media.insert(options.media.end(), {"-drive", "file=" + stick_.string() + ",format=raw,if=ide,index=0",
                                             "-drive", "file=" + other_.string() + ",format=raw,if=ide,index=1"});
  ASSERT_TRUE(qemu.Start(options)) << qemu.error();
  ASSERT_TRUE(qemu.WaitForSerial("Welcome to GRUB", seconds(180))) << qemu.Serial();
  ASSERT_TRUE(qemu.WaitForScreen(IsGrubMenu, seconds(120))) << qemu.Serial().substr(0, 4000);
  // The stick's menu is up and the other disk has not been started yet.
  ASSERT_EQ(qemu.Serial().find(kOtherDiskMarker), std::string::npos);
  // "Boot from first hard disk" closes the main menu.
  PressAndWait(qemu, "end");
  qemu.SendKey("ret");
  auto marker = qemu.WaitForSerial(kOtherDiskMarker, seconds(180));
  // Only the other disk's loader prints it (the stick's GRUB draws its menus on the
  // graphical terminal, and the firmware would have shown its own setup, not a GRUB).
  ASSERT_TRUE(marker) << qemu.Serial().substr(0, 6000);
  // GRUB chained it itself: the firmware started one boot option only (leaving GRUB
  // would have made it start the next one, the other disk, and say so).
  std::string serial = qemu.Serial();
  size_t starts = 0;
  for (size_t at = serial.find("BdsDxe: starting"); at != std::string::npos;
       at = serial.find("BdsDxe: starting", at + 1))
    ++starts;
  EXPECT_EQ(starts, 1u) << serial.substr(0, 6000);
}

}  // namespace
}  // namespace velmo
