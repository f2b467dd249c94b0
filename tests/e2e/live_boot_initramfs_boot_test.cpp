// Needs installed programs: 7z xorriso mtools mkinitramfs mksquashfs qemu-system-x86_64
// End-to-end: a Debian Live image whose initrd is Debian's own live-boot machinery
// (tests/fixtures/make-live-boot-iso: mkinitramfs with live-boot's hooks, Debian's kernel
// and modules), installed through the real catalogue entry of Debian 12 Live (Xfce) on a
// stick image and booted under SeaBIOS. live-boot has to find the stick by the live
// folder the menu line names (live-media-path=), mount the squashfs there under its
// overlay and start the live system, which reports the medium and the squashfs.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/process.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/tool_images_fixture.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kEntry = "s-lnx-DEB-1208-01";  // Debian 12 Live (Xfce), folder "debian"
constexpr const char* kImage = "debian-live-12.11.0-amd64-xfce.iso";

class LiveBootInitramfsBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    if (FindProgram("mkinitramfs").empty()) GTEST_SKIP() << "initramfs-tools is not installed";
    std::string error;
    if (geteuid() != 0) GTEST_SKIP() << "making the live-boot initramfs needs root (a private mount namespace)";
    images_ = LiveBootFixtureFolder(&error);
    // Past these checks a fixture that cannot be made is a fault of its script.
    ASSERT_FALSE(images_.empty()) << error;
    CopyBuiltProgramFolder(home());
  }

  fs::path home() const { return dir_.path() / "home"; }
  ProcessResult Cli(const std::vector<std::string>& args) { return RunCopiedCli(home(), args); }

  TempDir dir_;
  fs::path images_;
  fs::path stick_ = dir_.path() / "stick.img";
};

TEST_F(LiveBootInitramfsBoot, DebianLiveEntryBootsThroughTheRealLiveBootInitramfs) {
  ASSERT_TRUE(Cli({"deselect", "--all"}).ok());
  ProcessResult assigned = Cli({"assign", kEntry, (images_ / kImage).string()});
  ASSERT_TRUE(assigned.ok()) << assigned.output;
  ASSERT_TRUE(Cli({"select", kEntry}).ok());
  ProcessResult built = Cli({"build-usb", "--image", stick_.string(), "--size", "128M"});
  ASSERT_TRUE(built.ok()) << built.output;
  ASSERT_NE(built.output.find("The USB is Bootable"), std::string::npos) << built.output;
  const std::string menu =
      RunMerged({"mtype", "-i", stick_.string() + "@@1048576", "::/VELMO/linux.cfg"}, 30000).output;
  ASSERT_NE(menu.find("live-media-path=/debian/live"), std::string::npos) << menu;

  QemuDriver qemu;
  QemuOptions options;
  options.work_dir = dir_.path() / "bios";
  options.media = {"-drive", "file=" + stick_.string() + ",format=raw,if=ide"};
  ASSERT_TRUE(qemu.Start(options)) << qemu.error();
  ASSERT_TRUE(qemu.WaitForScreen(IsVesaMenu, seconds(180))) << qemu.Serial().substr(0, 4000);
  // syslinux.cfg: the hard disk, the tools, Linux; linux.cfg: "<==Back", then the entry.
  for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
  std::this_thread::sleep_for(seconds(2));
  for (const char* key : {"down", "ret"}) qemu.SendKey(key);
  const auto started = std::chrono::steady_clock::now();
  // The real initramfs loads its modules, waits for udev and probes every disk: give it
  // time under software emulation.
  auto line = qemu.WaitForSerial(kLiveBootOk, seconds(480));
  ASSERT_TRUE(line) << "live-boot did not start the live system; serial:\n" << qemu.Serial();
  EXPECT_NE(line->find("medium=/dev/sd"), std::string::npos) << *line;  // the stick, not a CD
  EXPECT_NE(line->find("live-media-path=/debian/live"), std::string::npos) << *line;
  std::cout << "live-boot reached the live system "
            << std::chrono::duration_cast<seconds>(std::chrono::steady_clock::now() - started).count()
            << " s after the menu\n";
}

}  // namespace
}  // namespace velmo
