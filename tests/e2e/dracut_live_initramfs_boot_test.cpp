// Needs installed programs: 7z xorriso mtools mksquashfs udevadm dmsetup qemu-system-x86_64
// End-to-end: a Fedora live image whose initrd is dracut's own dmsquash-live machinery
// (tests/fixtures/make-dracut-live-iso: dracut unpacked from Debian's packages, Debian's
// kernel and modules, a squashfs holding the root itself as Fedora 42's does), installed
// through the real catalogue entry of Fedora Workstation 42 on a stick image and booted
// under SeaBIOS and under OVMF through the menus made from the image's own GRUB menu.
// dmsquash-live has to find the stick by the label the menu line names (root=live:),
// the squashfs in the entry's LiveOS folder (rd.live.dir=), and start the live system
// on an overlay over that squashfs; the live system reports the medium and the squashfs.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/process.h"
#include "support/boot_families.h"
#include "support/dracut_live_fixture.h"
#include "support/grub_screen.h"
#include "support/live_fixture.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kEntry = "s-lnx-FWS-0042-01";  // Fedora Workstation 42 Live, folder "fedora"
constexpr const char* kEntryName = "Fedora Workstation 42 Live";
constexpr const char* kImage = "Fedora-Workstation-Live-x86_64-42-1.1.iso";

class DracutLiveInitramfsBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    if (FindProgram("dmsetup").empty()) GTEST_SKIP() << "dmsetup is not installed (dracut's dm module needs it)";
    std::string error;
    images_ = DracutLiveFixtureFolder(&error);
    // Past these checks a fixture that cannot be made is a fault of its script.
    ASSERT_FALSE(images_.empty()) << error;
    CopyBuiltProgramFolder(home());
  }

  fs::path home() const { return dir_.path() / "home"; }
  ProcessResult Cli(const std::vector<std::string>& args) { return RunCopiedCli(home(), args); }
  std::string StickFile(const std::string& path) { return StickImageText(stick_, path); }

  // The stick with the Fedora entry alone, BIOS and UEFI menus; the menus made from the
  // image's GRUB menu name the stick's label and the entry's live folder.
  void BuildStick() {
    ASSERT_TRUE(Cli({"efi", "on"}).ok());
    ASSERT_TRUE(Cli({"deselect", "--all"}).ok());
    ProcessResult assigned = Cli({"assign", kEntry, (images_ / kImage).string()});
    ASSERT_TRUE(assigned.ok()) << assigned.output;
    ASSERT_TRUE(Cli({"select", kEntry}).ok());
    ProcessResult built = Cli({"build-usb", "--image", stick_.string(), "--size", "128M"});
    ASSERT_TRUE(built.ok()) << built.output;
    ASSERT_NE(built.output.find("The USB is Bootable"), std::string::npos) << built.output;
    for (const char* menu : {"fedora/syslinux.cfg", "fedora/grub_efi.cfg"}) {
      const std::string text = StickFile(menu);
      for (const char* word : {"root=live:LABEL=VELMO", "rd.live.dir=/fedora/LiveOS", "rd.live.overlay.overlayfs",
                               "/fedora/images/pxeboot/vmlinuz", "/fedora/images/pxeboot/initrd.img"})
        ASSERT_NE(text.find(word), std::string::npos) << menu << " has no " << word << ":\n" << text;
    }
  }

  // Waits for the live system's report and checks dmsquash-live mounted the stick and the
  // squashfs of the entry's folder under the root's overlay.
  void ExpectLiveSystem(QemuDriver& qemu, const char* firmware) {
    const auto started = std::chrono::steady_clock::now();
    // The real initramfs loads its modules, waits for udev and probes every disk: give it
    // time under software emulation.
    auto line = qemu.WaitForSerial("VELMO-DRACUT-LIVE-", seconds(480));
    if (!line) {
      // dracut writes its complaints to the screen only (the menu line has no console=).
      const fs::path shot = FixtureFolder() / "screens" / (std::string("dracut-live-") + firmware + ".png");
      fs::create_directories(shot.parent_path());
      qemu.ScreenDump(shot);
      FAIL() << firmware << ": dmsquash-live did not start the live system; its screen: " << shot << "; serial:\n"
             << qemu.Serial();
    }
    ASSERT_NE(line->find(kDracutLiveOk), std::string::npos) << firmware << ": " << *line;
    EXPECT_NE(line->find("medium=/dev/sd"), std::string::npos) << *line;  // the stick's partition
    EXPECT_NE(line->find("rootfs=/run/initramfs/live/fedora/LiveOS/squashfs.img "), std::string::npos) << *line;
    EXPECT_NE(line->find("root=live:LABEL=VELMO"), std::string::npos) << *line;
    std::cout << "stick under " << firmware << ": dmsquash-live reached the live system "
              << std::chrono::duration_cast<seconds>(std::chrono::steady_clock::now() - started).count()
              << " s after the menu\n";
  }

  TempDir dir_;
  fs::path images_;
  fs::path stick_ = dir_.path() / "stick.img";
};

TEST_F(DracutLiveInitramfsBoot, FedoraEntryBootsThroughTheRealDmsquashLiveInitramfsUnderBios) {
  ASSERT_NO_FATAL_FAILURE(BuildStick());
  const std::string linux_menu = StickFile("VELMO/linux.cfg");
  const int index = MenuIndex(linux_menu, "\nlabel Boot from ", kEntryName);
  ASSERT_GE(index, 0) << linux_menu;

  QemuDriver qemu;
  QemuOptions options;
  options.work_dir = dir_.path() / "bios";
  options.memory_mb = 1024;
  options.media = {"-drive", "file=" + stick_.string() + ",format=raw,if=ide"};
  ASSERT_TRUE(qemu.Start(options)) << qemu.error();
  ASSERT_TRUE(qemu.WaitForScreen(IsVesaMenu, seconds(180))) << qemu.Serial().substr(0, 4000);
  // syslinux.cfg: the hard disk, the tools, Linux; linux.cfg: "<==Back", then the entries.
  for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
  std::this_thread::sleep_for(seconds(2));
  for (int i = 0; i <= index; ++i) qemu.SendKey("down");
  qemu.SendKey("ret");
  std::this_thread::sleep_for(seconds(2));
  qemu.SendKey("ret");  // the menu converted from the image's own: its first entry is the live system
  ExpectLiveSystem(qemu, "bios");
}

TEST_F(DracutLiveInitramfsBoot, FedoraEntryBootsThroughTheRealDmsquashLiveInitramfsUnderUefi) {
  if (!OvmfInstalled()) GTEST_SKIP() << "OVMF is not installed (" << kOvmfCode << ")";
  ASSERT_NO_FATAL_FAILURE(BuildStick());
  const std::string linux_menu = StickFile("boot/grub/linux.cfg");
  // linux.cfg opens with its back entry.
  const int index = MenuIndex(linux_menu, "menuentry \"", kEntryName);
  ASSERT_GE(index, 1) << linux_menu;

  QemuDriver qemu;
  QemuOptions options;
  options.work_dir = dir_.path() / "uefi";
  options.memory_mb = 1024;
  options.media = OvmfFirmware(options.work_dir);
  options.media.insert(options.media.end(), {"-drive", "file=" + stick_.string() + ",format=raw"});
  ASSERT_TRUE(qemu.Start(options)) << qemu.error();
  ASSERT_TRUE(qemu.WaitForScreen(IsGrubMenu, seconds(240))) << qemu.Serial().substr(0, 4000);
  qemu.SendKey("up");  // stops the countdown and changes nothing
  std::this_thread::sleep_for(seconds(2));
  PressAndWait(qemu, "ret");  // Linux is the first category
  for (int i = 0; i < index; ++i) PressAndWait(qemu, "down");
  PressAndWait(qemu, "ret");  // the menu converted from the image's own opens with its back entry
  PressAndWait(qemu, "down");
  qemu.SendKey("ret");
  ExpectLiveSystem(qemu, "uefi");
}

// The fixture's checks can fail, and the overlay word of the entry's line is needed: the
// image's own kernel line, started by QEMU directly with the image as the CD, lets
// dmsquash-live find the CD and loop-mount the squashfs, but without
// rd.live.overlay.overlayfs dracut (without systemd) mounts no root over a squashfs that
// holds the root itself and gives up, which its emergency hook reports.
TEST_F(DracutLiveInitramfsBoot, TheImagesOwnLineWithoutTheOverlayWordLeavesDracutWithoutARoot) {
  const fs::path files = dir_.path() / "files";
  for (const char* file : {"images/pxeboot/vmlinuz", "images/pxeboot/initrd.img"}) {
    ProcessResult got = RunMerged({"7z", "e", "-y", "-o" + files.string(), (images_ / kImage).string(), file}, 60000);
    ASSERT_TRUE(got.ok()) << got.output;
  }
  QemuDriver qemu;
  QemuOptions options;
  options.work_dir = files / "qemu";
  options.memory_mb = 1024;
  options.media = {"-cdrom",  (images_ / kImage).string(),
                   "-kernel", (files / "vmlinuz").string(),
                   "-initrd", (files / "initrd.img").string(),
                   "-append", "root=live:CDLABEL=Fedora-WS-Live-42-1-1 rd.live.image quiet"};
  ASSERT_TRUE(qemu.Start(options)) << qemu.error();
  auto line = qemu.WaitForSerial("VELMO-DRACUT-LIVE-", seconds(480));
  ASSERT_TRUE(line) << "no report; serial:\n" << qemu.Serial();
  EXPECT_NE(line->find(kDracutLiveMissing), std::string::npos) << *line;
  // It got as far as the medium and the squashfs.
  EXPECT_NE(line->find("/dev/sr0 /run/initramfs/live iso9660"), std::string::npos) << *line;
  EXPECT_NE(line->find("/run/rootfsbase squashfs"), std::string::npos) << *line;
}

}  // namespace
}  // namespace velmo
