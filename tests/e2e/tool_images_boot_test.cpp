// Needs installed programs: 7z xorriso mtools grub-mkrescue qemu-system-x86_64 tesseract
// End-to-end: the tool images of the boot matrix (tests/fixtures/make-tool-isos),
// installed through their real entries of the default Utility catalogue, together on
// one stick image booted under SeaBIOS and under OVMF, and in one ISO image booted under
// SeaBIOS. Each machine boots once and picks the entries in turn: Super GRUB2 Disk and
// ShredOS report on the serial console and restart the machine; memtest86+ (Debian's
// real image) shows its test screen, read back as text, and the machine is reset. Super
// GRUB2 Disk starts from memdisk under BIOS and, under UEFI, as an image file opened by
// the stick's GRUB (its loopback.cfg); ShredOS from a menu made from its own grub.cfg.
// Screendumps of the Utility menus are kept in <build>/fixtures/screens for a look by
// eye. The Windows family's stick boot under OVMF is tests/e2e/windows_stick_boot_test.cpp;
// a Windows PE disc's under SeaBIOS is tests/e2e/windows_pe_boot_test.cpp.

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <pugixml.hpp>
#include <thread>

#include "catalogue/catalogue_table.h"
#include "platform/process.h"
#include "support/boot_families.h"
#include "support/grub_screen.h"
#include "support/live_fixture.h"
#include "support/qemu_driver.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/tool_images_fixture.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

struct Tool {
  const char* tool;         // the name the image reports ("tool=<name>"); empty: read the screen
  const char* id;           // the real catalogue entry
  const char* image;        // the fixture image, named as the entry expects
  bool uefi;                // the entry has a UEFI line: booted from the stick under OVMF too
  bool converted;           // the entry opens a menu made from the image's own
  const char* uefi_report;  // what its report says under UEFI and not under BIOS
};

constexpr Tool kTools[] = {
    {"", "s-uti-MEM-0610-01", "memtest86+x64.iso", true, false, ""},
    {"supergrub2", "s-uti-SG2-0206-01", "super_grub2_disk_hybrid_2.06s4.iso", true, false,
     "loopback=/supergrub2/image.iso root=loop"},
    {"shredos", "s-uti-SHR-0038-01", "shredos-2024.11_27.0_x86-64_0.38_20250125.iso", true, true, ""},
};

void Pause(int s) { std::this_thread::sleep_for(seconds(s)); }

// Waits until GRUB has greeted on the serial console `boots` times.
bool WaitForGrubStart(QemuDriver& qemu, int boots) {
  const auto end = std::chrono::steady_clock::now() + seconds(240);
  while (std::chrono::steady_clock::now() < end && qemu.Running()) {
    const std::string serial = qemu.Serial();
    int seen = 0;
    for (size_t at = serial.find("Welcome to GRUB"); at != std::string::npos;
         at = serial.find("Welcome to GRUB", at + 1))
      ++seen;
    if (seen >= boots) return true;
    Pause(1);
  }
  return false;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

class ToolImagesBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    if (!OvmfInstalled()) GTEST_SKIP() << "OVMF is not installed (" << kOvmfCode << ")";
    if (!ScreenTextAvailable()) GTEST_SKIP() << "convert and tesseract are needed to read memtest86+'s screen";
    std::string error;
    images_ = ToolImagesFolder(&error);
    if (images_.empty()) GTEST_SKIP() << error;
    CopyBuiltProgramFolder(home());
    ASSERT_TRUE(catalogue_.load_file((fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue" / "QIX_UTI.xml").c_str()));
  }

  fs::path home() const { return dir_.path() / "home"; }
  std::string Attribute(const Tool& t, const char* name) {
    return catalogue_.select_node((std::string("/catalogue/software[@ID='") + t.id + "']").c_str())
        .node()
        .attribute(name)
        .value();
  }

  ProcessResult Cli(const std::vector<std::string>& args) { return RunCopiedCli(home(), args); }
  std::string StickFile(const std::string& path) { return StickImageText(stick_, path); }

  // Waits until `t` shows that it runs: its report on the serial console, or for
  // memtest86+ its test screen (then the machine is reset: memtest86+ runs until stopped).
  void ExpectToolBooted(QemuDriver& qemu, const Tool& t, const std::string& medium, bool uefi) {
    const auto started = std::chrono::steady_clock::now();
    if (*t.tool) {
      auto line = qemu.WaitForSerial(std::string("tool=") + t.tool + " ", seconds(240));
      ASSERT_TRUE(line) << medium << ": no report of " << t.tool << "; serial:\n" << qemu.Serial().substr(0, 6000);
      EXPECT_NE(line->find(kToolImageOk), std::string::npos) << medium << ": " << *line;
      if (*t.uefi_report) {
        EXPECT_EQ(line->find(t.uefi_report) != std::string::npos, uefi) << medium << ": " << *line;
      }
    } else {
      // The status panel of memtest86+: "Pass" and "Errors" counters under a running test.
      std::string text;
      const auto end = started + seconds(300);
      bool shown = false;
      while (!shown && std::chrono::steady_clock::now() < end && qemu.Running()) {
        text = Lower(ScreenText(qemu));
        shown = text.find("errors") != std::string::npos && text.find("pass") != std::string::npos;
        if (!shown) Pause(2);
      }
      ASSERT_TRUE(shown) << medium << ": memtest86+ did not show its test screen; last screen:\n" << text;
      ASSERT_TRUE(qemu.Reset());
    }
    std::cout << medium << ": " << t.id << " ran after "
              << std::chrono::duration_cast<seconds>(std::chrono::steady_clock::now() - started).count() << " s\n";
  }

  TempDir dir_;
  fs::path images_;
  pugi::xml_document catalogue_;
  fs::path stick_ = dir_.path() / "stick.img";
  fs::path shots_ = FixtureFolder() / "screens";
};

TEST_F(ToolImagesBoot, EveryToolBootsFromTheStickUnderBiosAndUefiAndFromTheIsoUnderBios) {
  for (const Tool& t : kTools) {
    EXPECT_EQ(fnmatch(Attribute(t, "nameISO").c_str(), t.image, 0), 0) << t.image << " / " << Attribute(t, "nameISO");
    // The catalogue table says what this test proves for the entry's script.
    const MatrixProof* proof = ProofOf(t.id, Attribute(t, "derivata"));
    ASSERT_NE(proof, nullptr) << t.id;
    EXPECT_EQ(proof->stick_uefi, t.uefi) << t.id;
    EXPECT_TRUE(proof->iso_bios) << t.id;
  }
  ASSERT_TRUE(Cli({"efi", "on"}).ok());
  ASSERT_TRUE(Cli({"deselect", "--all"}).ok());
  for (const Tool& t : kTools) {
    ProcessResult assigned = Cli({"assign", t.id, (images_ / t.image).string()});
    ASSERT_TRUE(assigned.ok()) << assigned.output;
    ASSERT_TRUE(Cli({"select", t.id}).ok());
  }
  ProcessResult built = Cli({"build-usb", "--image", stick_.string(), "--size", "128M"});
  ASSERT_TRUE(built.ok()) << built.output;
  ASSERT_NE(built.output.find("The USB is Bootable"), std::string::npos) << built.output;
  fs::create_directories(shots_);

  const std::string bios_main = StickFile("syslinux.cfg");
  const std::string bios_menu = StickFile("VELMO/utility.cfg");
  const std::string uefi_menu = StickFile("boot/grub/utility.cfg");

  {  // The stick under OVMF: grub.cfg -> utility.cfg -> each entry with a UEFI line.
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_.path() / "uefi";
    options.no_reboot = false;
    options.media = OvmfFirmware(options.work_dir);
    options.media.insert(options.media.end(), {"-drive", "file=" + stick_.string() + ",format=raw"});
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    bool shot = false;
    int boots = 0;
    for (const Tool& t : kTools) {
      int index = MenuIndex(uefi_menu, "menuentry \"", Attribute(t, "name"));
      if (!t.uefi) {
        EXPECT_LT(index, 0) << t.id << " has no UEFI line but is in boot/grub/utility.cfg:\n" << uefi_menu;
        continue;
      }
      ASSERT_GE(index, 1) << t.id << " is not in boot/grub/utility.cfg:\n" << uefi_menu;
      // The stick's GRUB of this boot first: right after a reset the screen still shows
      // memtest86+'s bars, which look like a GRUB menu.
      ASSERT_TRUE(WaitForGrubStart(qemu, ++boots)) << qemu.Serial().substr(0, 4000);
      ASSERT_TRUE(qemu.WaitForScreen(IsGrubMenu, seconds(240))) << qemu.Serial().substr(0, 4000);
      qemu.SendKey("up");  // stops the countdown and changes nothing
      Pause(2);
      PressAndWait(qemu, "ret");  // Utility is the only category
      if (!shot) shot = qemu.ScreenDump(shots_ / "uefi-utility-menu.png").has_value();
      for (int i = 0; i < index; ++i) PressAndWait(qemu, "down");  // after "<== back"
      if (t.converted) {
        PressAndWait(qemu, "ret");  // the menu made from the image's own opens with its back entry
        PressAndWait(qemu, "down");
      }
      qemu.SendKey("ret");
      ExpectToolBooted(qemu, t, "stick under UEFI", true);
    }
  }

  {  // The same stick under SeaBIOS: syslinux.cfg -> utility.cfg -> each entry.
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_.path() / "bios";
    options.no_reboot = false;
    options.media = {"-drive", "file=" + stick_.string() + ",format=raw,if=ide"};
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    bool shot = false;
    for (const Tool& t : kTools) {
      int index = MenuIndex(bios_menu, "\nlabel Boot from ", Attribute(t, "name"));
      ASSERT_GE(index, 0) << t.id << " is not in VELMO/utility.cfg:\n" << bios_menu;
      ASSERT_TRUE(qemu.WaitForScreen(IsVesaMenu, seconds(180))) << qemu.Serial().substr(0, 4000);
      for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
      Pause(2);
      if (!shot) shot = qemu.ScreenDump(shots_ / "bios-utility-menu.png").has_value();
      for (int i = 0; i <= index; ++i) qemu.SendKey("down");  // after "<==Back"
      qemu.SendKey("ret");
      if (t.converted) {
        Pause(2);
        qemu.SendKey("ret");  // the converted menu's first entry is the image's own
      }
      ExpectToolBooted(qemu, t, "stick under BIOS", false);
    }
  }

  // The ISO build of the same entries.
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
    const std::string iso_menu = RunMerged({"7z", "e", "-so", iso.string(), "VELMO/utility.cfg"}, 60000).output;
    for (const Tool& t : kTools) {
      int index = MenuIndex(iso_menu, "\nlabel Boot from ", Attribute(t, "name"));
      ASSERT_GE(index, 0) << t.id << " is not in the image's VELMO/utility.cfg:\n" << iso_menu;
      ASSERT_TRUE(qemu.WaitForScreen(IsVesaMenu, seconds(180))) << qemu.Serial().substr(0, 4000);
      for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
      Pause(2);
      for (int i = 0; i <= index; ++i) qemu.SendKey("down");
      qemu.SendKey("ret");
      if (t.converted) {
        Pause(2);
        qemu.SendKey("ret");
      }
      ExpectToolBooted(qemu, t, "ISO under BIOS", false);
    }
  }
}

}  // namespace
}  // namespace velmo
