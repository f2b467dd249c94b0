// End-to-end: one stick image built by velmo-cli with "Use menu EFI" on boots both ways.
// The Linux entry over the fixture live image carries the image's own menus, converted
// by its rules during the build: MenuEuristico derives its UEFI menu from the image's
// isolinux.cfg, MenuGrub2ToSyslinux a syslinux menu from its grub.cfg. Under OVMF the
// stick's GRUB 2 loader shows boot/grub/grub.cfg; key presses walk grub.cfg ->
// linux.cfg -> the derived menu -> the live entry, and the fixture kernel prints its
// marker. Then SeaBIOS boots the same image: syslinux.cfg -> linux.cfg -> the converted
// menu -> the live entry.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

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

constexpr const char* kEntry = "s-lnx-E2E-0003-01";

void Pause(int s) { std::this_thread::sleep_for(seconds(s)); }

class UefiStickBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    if (!OvmfInstalled()) GTEST_SKIP() << "OVMF is not installed (" << kOvmfCode << ")";
    std::string error;
    live_ = LiveFixtureIso(&error);
    if (live_.empty()) GTEST_SKIP() << error;
    CopyBuiltProgramFolder(home());
    EncipherInto(fs::path(VELMO_TEST_DATA) / "e2e" / "QIX_LNX.xml", home() / "CFG" / "QIX_LNX.xml");
  }

  fs::path home() const { return dir_.path() / "home"; }

  // velmo-cli --home HOME --yes ARGS..., as a person types it.
  ProcessResult Cli(const std::vector<std::string>& args) { return RunCopiedCli(home(), args); }
  // A file of the stick image, read with mtools.
  ProcessResult Read(const std::string& path) {
    return RunMerged({"mtype", "-i", stick_.string() + "@@1048576", "::/" + path}, 30000);
  }

  TempDir dir_;
  fs::path live_;
  fs::path stick_ = dir_.path() / "stick.img";
};

TEST_F(UefiStickBoot, OneStickBootsItsConvertedMenuUnderUefiAndItsSyslinuxMenuUnderBios) {
  // The build, step by step as on the command line.
  for (const std::vector<std::string>& step : {std::vector<std::string>{"efi", "on"},
                                               {"deselect", "--all"},
                                               {"assign", kEntry, live_.string()},
                                               {"select", kEntry}}) {
    ProcessResult r = Cli(step);
    ASSERT_TRUE(r.ok()) << step[0] << ": " << r.output;
  }
  ProcessResult built = Cli({"build-usb", "--image", stick_.string(), "--size", "128M"});
  ASSERT_TRUE(built.ok()) << built.output;
  ASSERT_NE(built.output.find("The USB is Bootable"), std::string::npos) << built.output;

  // The rule commands ran during the build: the derived menus are on the stick.
  ProcessResult derived = Read(std::string("boot/grub/") + kEntry + ".cfg");
  ASSERT_TRUE(derived.ok()) << derived.output;
  EXPECT_NE(derived.output.find("linux /e2eefi/casper/vmlinuz"), std::string::npos) << derived.output;
  ProcessResult converted = Read("e2eefi/syslinux.cfg");
  ASSERT_TRUE(converted.ok()) << converted.output;
  EXPECT_NE(converted.output.find("kernel /e2eefi/casper/vmlinuz"), std::string::npos) << converted.output;
  EXPECT_TRUE(Read("efi/boot/bootx64.efi").ok());

  {
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_.path() / "uefi";
    options.media = OvmfFirmware(options.work_dir);
    options.media.insert(options.media.end(), {"-drive", "file=" + stick_.string() + ",format=raw"});
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    ASSERT_TRUE(qemu.WaitForSerial("Welcome to GRUB", seconds(180))) << qemu.Serial();
    // The menu's head echoes and sleeps a few seconds; then any key stops the countdown.
    // Linux is the first entry of grub.cfg on this platform; its menu and the derived
    // menu both open with a back entry.
    ASSERT_TRUE(qemu.WaitForScreen(IsGrubMenu, seconds(120))) << qemu.Serial().substr(0, 4000);
    PressAndWait(qemu, "up");
    for (const char* key : {"ret", "down", "ret", "down"}) PressAndWait(qemu, key);
    qemu.SendKey("ret");
    auto marker = qemu.WaitForSerial(kLiveFixtureMarker, seconds(180));
    ASSERT_TRUE(marker) << qemu.Serial().substr(0, 4000);
    // The kernel line of the image's own isolinux.cfg, as the derived menu passed it on.
    EXPECT_NE(marker->find("BOOT_IMAGE=/e2eefi/casper/vmlinuz boot=casper console=ttyS0 quiet splash ---"),
              std::string::npos)
        << *marker;
  }

  {
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_.path() / "bios";
    options.media = {"-drive", "file=" + stick_.string() + ",format=raw,if=ide"};
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    // vesamenu draws its 640x480 background; SeaBIOS's text screen is 720x400.
    auto menu = qemu.WaitForScreen(IsVesaMenu, seconds(120));
    ASSERT_TRUE(menu) << "no boot menu; serial: " << qemu.Serial();
    // Main menu: HD, Tools, Linux, Reboot; the Linux menu opens with "<==Back", then the
    // entry, which opens the menu MenuGrub2ToSyslinux made from the image's grub.cfg,
    // whose first entry is the live system.
    for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
    Pause(2);
    for (const char* key : {"down", "ret"}) qemu.SendKey(key);
    Pause(2);
    qemu.SendKey("ret");
    auto marker = qemu.WaitForSerial(kLiveFixtureMarker, seconds(120));
    ASSERT_TRUE(marker) << "no marker; serial: " << qemu.Serial();
    EXPECT_NE(marker->find("/e2eefi/casper/vmlinuz boot=casper console=ttyS0"), std::string::npos) << *marker;
  }
}

}  // namespace
}  // namespace velmo
