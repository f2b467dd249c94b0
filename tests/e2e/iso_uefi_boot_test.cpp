// End-to-end: the multiboot ISO boots under UEFI too, and the same file written to a disk
// boots there under BIOS and UEFI. velmo-cli builds one ISO with "Use menu EFI" on from
// two entries over the fixture live image: one with an isolinux menu line (the BIOS
// road), one whose GRUB menu is derived from the image's isolinux.cfg (the UEFI road).
// Three boots: OVMF from the CD drive, SeaBIOS from the disk, OVMF from the disk.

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

constexpr const char* kLive = "s-lnx-E2E-0001-01";
constexpr const char* kUefi = "s-lnx-E2E-0003-01";

class IsoUefiBoot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fs::path live = LiveFixtureIso(&setup_error_);
    if (live.empty()) return;
    fs::path home = dir_->path() / "home";
    CopyBuiltProgramFolder(home);
    EncipherInto(fs::path(VELMO_TEST_DATA) / "e2e" / "QIX_LNX.xml", home / "CFG" / "QIX_LNX.xml");
    auto cli = [&](std::vector<std::string> args) {
      ProcessResult r = RunCopiedCli(home, args);
      if (!r.ok() && setup_error_.empty()) setup_error_ = args[0] + " failed: " + r.output;
      return r;
    };
    for (const std::vector<std::string>& step : {std::vector<std::string>{"efi", "on"},
                                                 {"deselect", "--all"},
                                                 {"assign", kLive, live.string()},
                                                 {"assign", kUefi, live.string()},
                                                 {"select", kLive},
                                                 {"select", kUefi}})
      cli(step);
    build_output_ = cli({"build-iso", "--output", Iso().string()}).output;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    if (!OvmfInstalled()) GTEST_SKIP() << "OVMF is not installed (" << kOvmfCode << ")";
    ASSERT_TRUE(setup_error_.empty()) << setup_error_;
    ASSERT_TRUE(fs::exists(Iso())) << build_output_;
  }

  static fs::path Iso() { return dir_->path() / "velmo.iso"; }
  // The ISO as `dd` writes it to a stick: the same bytes at the start of a disk.
  static fs::path Disk() {
    fs::path disk = dir_->path() / "disk.img";
    if (!fs::exists(disk)) fs::copy_file(Iso(), disk);
    return disk;
  }

  // Under OVMF: grub.cfg -> the Linux menu -> the menu derived from the image's
  // isolinux.cfg -> its live entry.
  static void BootUefi(const std::vector<std::string>& drive, const std::string& name) {
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_->path() / name;
    options.media = OvmfFirmware(options.work_dir);
    options.media.insert(options.media.end(), drive.begin(), drive.end());
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    ASSERT_TRUE(qemu.WaitForSerial("Welcome to GRUB", seconds(240))) << qemu.Serial().substr(0, 4000);
    ASSERT_TRUE(qemu.WaitForScreen(IsGrubMenu, seconds(120))) << qemu.Serial().substr(0, 4000);
    PressAndWait(qemu, "up");
    for (const char* key : {"ret", "down", "ret", "down"}) PressAndWait(qemu, key);
    qemu.SendKey("ret");
    auto marker = qemu.WaitForSerial(kLiveFixtureMarker, seconds(240));
    ASSERT_TRUE(marker) << qemu.Serial().substr(0, 4000);
    EXPECT_NE(marker->find("/e2eefi/casper/vmlinuz"), std::string::npos) << *marker;
  }

  static TempDir* dir_;
  static std::string setup_error_;
  static std::string build_output_;
};

TempDir* IsoUefiBoot::dir_ = nullptr;
std::string IsoUefiBoot::setup_error_;
std::string IsoUefiBoot::build_output_;

TEST_F(IsoUefiBoot, IsHybridWithAnEfiBootImage) {
  EXPECT_NE(build_output_.find("ISO Built!"), std::string::npos) << build_output_;
  EXPECT_EQ(build_output_.find("BIOS only"), std::string::npos) << build_output_;
  // Two El Torito entries (BIOS and UEFI), and the partition tables of a hybrid image.
  ProcessResult report =
      RunMerged({"xorriso", "-indev", Iso().string(), "-report_el_torito", "plain", "-report_system_area", "plain"});
  ASSERT_TRUE(report.ok()) << report.output;
  EXPECT_NE(report.output.find("El Torito boot img :   1  BIOS"), std::string::npos) << report.output;
  EXPECT_NE(report.output.find("El Torito boot img :   2  UEFI"), std::string::npos) << report.output;
  EXPECT_NE(report.output.find("/boot/efiboot.img"), std::string::npos) << report.output;
  EXPECT_NE(report.output.find("MBR partition table"), std::string::npos) << report.output;
  EXPECT_NE(report.output.find("GPT"), std::string::npos) << report.output;
}

TEST_F(IsoUefiBoot, BootsUnderOvmfFromTheCdDrive) { BootUefi({"-cdrom", Iso().string()}, "cd-uefi"); }

TEST_F(IsoUefiBoot, WrittenToADiskBootsUnderSeaBios) {
  QemuDriver qemu;
  QemuOptions options;
  options.work_dir = dir_->path() / "disk-bios";
  options.media = {"-drive", "file=" + Disk().string() + ",format=raw,if=ide"};
  ASSERT_TRUE(qemu.Start(options)) << qemu.error();
  // vesamenu's 640x480 menu: HD, Tools, Linux, Reboot; the Linux menu opens with
  // "<==Back", then the fixture entry.
  auto menu = qemu.WaitForScreen(IsVesaMenu, seconds(120));
  ASSERT_TRUE(menu) << "no boot menu; serial: " << qemu.Serial();
  for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
  std::this_thread::sleep_for(seconds(2));
  for (const char* key : {"down", "ret"}) qemu.SendKey(key);
  auto marker = qemu.WaitForSerial(kLiveFixtureMarker, seconds(120));
  ASSERT_TRUE(marker) << "no marker; serial: " << qemu.Serial();
  EXPECT_NE(marker->find("velmo=iso-one"), std::string::npos) << *marker;
}

TEST_F(IsoUefiBoot, WrittenToADiskBootsUnderOvmf) {
  BootUefi({"-drive", "file=" + Disk().string() + ",format=raw"}, "disk-uefi");
}

}  // namespace
}  // namespace velmo
