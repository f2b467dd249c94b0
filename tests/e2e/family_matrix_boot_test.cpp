// End-to-end: the boot matrix. Each boot family's fixture image (tests/fixtures/
// make-family-isos), named as its real catalogue entry expects, is installed through
// that entry of the default catalogue: the families together on one stick image, booted
// under SeaBIOS (every family) and under OVMF (the families marked so), and in one ISO
// image booted under SeaBIOS (the families marked so). Each machine boots once and picks
// its entries in turn: the fixture's initramfs checks what the family's real one needs
// from the kernel line (the medium by label or by live folder, the squashfs where the
// parameters say), prints what it found and restarts the machine, which comes back to
// the menu for the next entry. Screendumps of both Linux menus are kept in
// <build>/fixtures/screens for a look by eye.

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <pugixml.hpp>
#include <thread>

#include "catalogue/catalogue_table.h"
#include "platform/process.h"
#include "support/boot_families.h"
#include "support/grub_screen.h"
#include "support/live_fixture.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

using Family = BootFamilyFixture;
constexpr const auto& kFamilies = kBootFamilies;

void Pause(int s) { std::this_thread::sleep_for(seconds(s)); }

// vesamenu draws its 640x480 background; SeaBIOS and the kernel's text screens are 720x400.
class FamilyMatrixBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    if (!OvmfInstalled()) GTEST_SKIP() << "OVMF is not installed (" << kOvmfCode << ")";
    std::string error;
    images_ = FamilyFixtureFolder(&error);
    if (images_.empty()) GTEST_SKIP() << error;
    CopyBuiltProgramFolder(home());
    // The entries' names and image patterns, from the default catalogue.
    ASSERT_TRUE(catalogue_.load_file((fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue" / "QIX_LNX.xml").c_str()));
  }

  fs::path home() const { return dir_.path() / "home"; }
  std::string Attribute(const Family& f, const char* name) {
    return catalogue_.select_node((std::string("/catalogue/software[@ID='") + f.id + "']").c_str())
        .node()
        .attribute(name)
        .value();
  }

  ProcessResult Cli(const std::vector<std::string>& args) { return RunCopiedCli(home(), args); }
  std::string StickFile(const std::string& path) { return StickImageText(stick_, path); }

  // Builds one stick image with every family on it.
  void BuildStick() {
    ASSERT_TRUE(Cli({"efi", "on"}).ok());
    ASSERT_TRUE(Cli({"deselect", "--all"}).ok());
    for (const Family& f : kFamilies) {
      ProcessResult assigned = Cli({"assign", f.id, (images_ / f.image).string()});
      ASSERT_TRUE(assigned.ok()) << assigned.output;
      ASSERT_TRUE(Cli({"select", f.id}).ok());
    }
    ProcessResult built = Cli({"build-usb", "--image", stick_.string(), "--size", "320M"});
    ASSERT_TRUE(built.ok()) << built.output;
    ASSERT_NE(built.output.find("The USB is Bootable"), std::string::npos) << built.output;
    fs::create_directories(shots_);
  }

  // Waits for the fixture's report of `family` and checks it found everything.
  void ExpectFamilyBooted(QemuDriver& qemu, const Family& f, const std::string& medium) {
    auto line = qemu.WaitForSerial(std::string("family=") + f.family + " ", seconds(180));
    ASSERT_TRUE(line) << medium << ": no report of " << f.family << "; serial:\n" << qemu.Serial().substr(0, 6000);
    EXPECT_NE(line->find("VELMO-FAMILY-OK"), std::string::npos) << medium << ": " << *line;
  }

  TempDir dir_;
  fs::path images_;
  pugi::xml_document catalogue_;
  fs::path stick_ = dir_.path() / "stick.img";
  fs::path shots_ = FixtureFolder() / "screens";
};

TEST_F(FamilyMatrixBoot, EveryFixtureIsAnImageItsEntryTakesAndTheTableSaysWhatIsProven) {
  for (const Family& f : kFamilies) {
    // The fixture is a file the entry accepts.
    EXPECT_EQ(fnmatch(Attribute(f, "nameISO").c_str(), f.image, 0), 0) << f.image << " / " << Attribute(f, "nameISO");
    // The catalogue table says what the matrix proves for every entry of its derivate.
    const std::vector<MatrixProof>& proofs = MatrixProofs();
    std::string script = Attribute(f, "derivata");
    if (script.empty()) script = f.id;
    auto proof = std::find_if(proofs.begin(), proofs.end(), [&](const MatrixProof& p) { return p.script == script; });
    ASSERT_NE(proof, proofs.end()) << f.id;
    EXPECT_EQ(proof->stick_uefi, f.uefi) << f.id;
    EXPECT_EQ(proof->iso_bios, f.in_iso) << f.id;
  }
}

// The three machines are three tests, so that each stays within the per-test time limit
// and two of them can run side by side.
TEST_F(FamilyMatrixBoot, EveryFamilyBootsFromTheStickUnderUefi) {
  ASSERT_NO_FATAL_FAILURE(BuildStick());
  const std::string uefi_menu = StickFile("boot/grub/linux.cfg");
  {  // The stick under OVMF: grub.cfg -> linux.cfg -> each entry.
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_.path() / "uefi";
    options.no_reboot = false;
    options.media = OvmfFirmware(options.work_dir);
    options.media.insert(options.media.end(), {"-drive", "file=" + stick_.string() + ",format=raw"});
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    bool shot = false;
    for (const Family& f : kFamilies) {
      if (!f.uefi) continue;
      // linux.cfg opens with its back entry.
      int index = MenuIndex(uefi_menu, "menuentry \"", Attribute(f, "name")) - 1;
      ASSERT_GE(index, 0) << f.id << " is not in boot/grub/linux.cfg:\n" << uefi_menu;
      ASSERT_TRUE(qemu.WaitForScreen(IsGrubMenu, seconds(240))) << qemu.Serial().substr(0, 4000);
      qemu.SendKey("up");  // stops the countdown and changes nothing
      Pause(2);
      PressAndWait(qemu, "ret");  // Linux is the first category
      if (!shot) shot = qemu.ScreenDump(shots_ / "uefi-linux-menu.png").has_value();
      for (int i = 0; i <= index; ++i) PressAndWait(qemu, "down");
      if (f.converted) {
        PressAndWait(qemu, "ret");  // the menu made from the image's own opens with its back entry
        PressAndWait(qemu, "down");
      }
      qemu.SendKey("ret");
      ExpectFamilyBooted(qemu, f, "stick under UEFI");
    }
  }
}

TEST_F(FamilyMatrixBoot, EveryFamilyBootsFromTheStickUnderBios) {
  ASSERT_NO_FATAL_FAILURE(BuildStick());
  const std::string bios_menu = StickFile("VELMO/linux.cfg");
  {  // The stick under SeaBIOS: syslinux.cfg (HD, Tools, Linux, Reboot) -> linux.cfg.
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_.path() / "bios";
    options.no_reboot = false;
    options.media = {"-drive", "file=" + stick_.string() + ",format=raw,if=ide"};
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    bool shot = false;
    for (const Family& f : kFamilies) {
      int index = MenuIndex(bios_menu, "\nlabel Boot from ", Attribute(f, "name"));
      ASSERT_GE(index, 0) << f.id << " is not in VELMO/linux.cfg:\n" << bios_menu;
      ASSERT_TRUE(qemu.WaitForScreen(IsVesaMenu, seconds(180))) << qemu.Serial().substr(0, 4000);
      for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
      Pause(2);
      if (!shot) shot = qemu.ScreenDump(shots_ / "bios-linux-menu.png").has_value();
      for (int i = 0; i <= index; ++i) qemu.SendKey("down");
      qemu.SendKey("ret");
      if (f.converted) {
        Pause(2);
        qemu.SendKey("ret");  // the converted menu's first entry is the live system
      }
      ExpectFamilyBooted(qemu, f, "stick under BIOS");
    }
  }
}

TEST_F(FamilyMatrixBoot, EveryFamilyOfTheIsoBootsFromItUnderBios) {
  // The ISO build carries the families whose kernel line does not name the stick's label.
  ASSERT_TRUE(Cli({"deselect", "--all"}).ok());
  for (const Family& f : kFamilies) {
    ProcessResult assigned = Cli({"assign", f.id, (images_ / f.image).string()});
    ASSERT_TRUE(assigned.ok()) << assigned.output;
    if (f.in_iso) {
      ASSERT_TRUE(Cli({"select", f.id}).ok());
    }
  }
  fs::path iso = dir_.path() / "velmo.iso";
  ProcessResult iso_built = Cli({"build-iso", "--output", iso.string()});
  ASSERT_TRUE(iso_built.ok()) << iso_built.output;
  ASSERT_NE(iso_built.output.find("ISO Built!"), std::string::npos) << iso_built.output;
  {
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_.path() / "iso";
    options.no_reboot = false;
    options.media = {"-cdrom", iso.string(), "-boot", "d"};
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    // The image's BIOS menus sit where the stick's do (VELMO/, beside isolinux.bin).
    const std::string iso_menu = RunMerged({"7z", "e", "-so", iso.string(), "VELMO/linux.cfg"}, 60000).output;
    for (const Family& f : kFamilies) {
      if (!f.in_iso) continue;
      int index = MenuIndex(iso_menu, "\nlabel Boot from ", Attribute(f, "name"));
      ASSERT_GE(index, 0) << f.id << " is not in the image's VELMO/linux.cfg:\n" << iso_menu;
      ASSERT_TRUE(qemu.WaitForScreen(IsVesaMenu, seconds(180))) << qemu.Serial().substr(0, 4000);
      for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
      Pause(2);
      for (int i = 0; i <= index; ++i) qemu.SendKey("down");
      qemu.SendKey("ret");
      ExpectFamilyBooted(qemu, f, "ISO under BIOS");
    }
  }
}

// The fixtures' checks can fail: each image's own kernel and initrd, started by QEMU
// directly with the image as the CD, report what a kernel line leaves them without, and
// find what a right one names by another of the forms the family takes (a label of its
// own, the medium's root).
TEST_F(FamilyMatrixBoot, FixturesReportWhatTheKernelLineLeavesThemWithout) {
  struct Case {
    const char* image;
    const char* kernel;
    const char* initrd;
    const char* append;
    const char* report;  // the start of the report expected
  };
  // clang-format off
  const Case cases[] = {
      {"BookwormPup64_10.0.10.iso", "vmlinuz", "initrd.gz", "pmedia=cd",
       "VELMO-FAMILY-OK family=puppy medium=/m/sr0 path=/puppy_bookwormpup64_10.0.10.sfs"},
      {"BookwormPup64_10.0.10.iso", "vmlinuz", "initrd.gz", "pmedia=cd psubdir=puppy",
       "VELMO-FAMILY-MISSING family=puppy no medium holds /puppy/puppy_*.sfs"},
      {"AlmaLinux-9.6-x86_64-boot.iso", "images/pxeboot/vmlinuz", "images/pxeboot/initrd.img",
       "inst.stage2=hd:LABEL=AlmaLinux-9-6-x86_64-dvd quiet",
       "VELMO-FAMILY-OK family=anaconda medium=/m/sr0 path=/images/install.img"},
      {"AlmaLinux-9.6-x86_64-boot.iso", "images/pxeboot/vmlinuz", "images/pxeboot/initrd.img",
       "inst.stage2=hd:LABEL=VELMO:/alma9/install.iso quiet",
       "VELMO-FAMILY-MISSING family=anaconda no medium LABEL=VELMO"},
      {"alpine-standard-3.22.2-x86_64.iso", "boot/vmlinuz-lts", "boot/initramfs-lts", "modloop=/boot/modloop-virt",
       "VELMO-FAMILY-MISSING family=alpine medium /m/sr0 has no /boot/modloop-virt"},
  };
  // clang-format on
  int n = 0;
  for (const Case& c : cases) {
    fs::path files = dir_.path() / ("case" + std::to_string(++n));
    for (const char* file : {c.kernel, c.initrd}) {
      ProcessResult got =
          RunMerged({"7z", "e", "-y", "-o" + files.string(), (images_ / c.image).string(), file}, 60000);
      ASSERT_TRUE(got.ok()) << got.output;
    }
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = files / "qemu";
    options.media = {"-cdrom",  (images_ / c.image).string(),
                     "-kernel", (files / fs::path(c.kernel).filename()).string(),
                     "-initrd", (files / fs::path(c.initrd).filename()).string(),
                     "-append", c.append};
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    auto line = qemu.WaitForSerial("VELMO-FAMILY-", seconds(180));
    ASSERT_TRUE(line) << c.image << " " << c.append << "; serial:\n" << qemu.Serial().substr(0, 6000);
    EXPECT_NE(line->find(c.report), std::string::npos) << c.append << "\n" << *line;
  }
}

}  // namespace
}  // namespace velmo
