// End-to-end: "Enable Signed for Secure Boot" under OVMF with Secure Boot enforced and
// Microsoft's keys enrolled. One stick image, built by velmo-cli with the switch on,
// carries two Linux entries: the fixture live system with its kernel's signature
// removed, then the same system with Debian's signed kernel. The firmware starts shim,
// shim the signed GRUB, GRUB the stick's menus; the unsigned entry shows the menu's
// Secure Boot message and returns to the Linux menu, from which the signed entry boots
// to the fixture's marker. The same stick built with the switch off is refused by the
// firmware itself.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/process.h"
#include "support/grub_screen.h"
#include "support/live_fixture.h"
#include "support/program_folder.h"
#include "support/qemu_driver.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kUnsigned = "s-lnx-E2E-0101-01";
constexpr const char* kSigned = "s-lnx-E2E-0102-01";
constexpr const char* kShim = "/usr/lib/shim/shimx64.efi.signed";
constexpr const char* kSignedGrub = "/usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed";

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SecureBootStick : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    if (!OvmfSecureBootInstalled()) GTEST_SKIP() << "OVMF with Microsoft's keys is not installed (ovmf)";
    if (FindProgram("sbattach").empty()) GTEST_SKIP() << "sbattach is not installed (sbsigntool)";
    if (!ScreenTextAvailable()) GTEST_SKIP() << "convert or tesseract is not installed";
    std::string error;
    live_ = LiveFixtureIso(&error);
    if (live_.empty()) GTEST_SKIP() << error;
    CopyBuiltProgramFolder(home());
    EncipherInto(fs::path(VELMO_TEST_DATA) / "e2e" / "QIX_LNX_secure_boot.xml", home() / "CFG" / "QIX_LNX.xml");
  }

  fs::path home() const { return dir_.path() / "home"; }

  ProcessResult Cli(const std::vector<std::string>& args) { return RunCopiedCli(home(), args); }

  // The fixture's casper folder with the kernel's signature taken away, as an image.
  fs::path MakeUnsignedImage() {
    fs::path root = dir_.path() / "unsigned" / "casper";
    fs::create_directories(root);
    fs::copy_file(live_.parent_path() / "vmlinuz", root / "vmlinuz");
    fs::copy_file(live_.parent_path() / "initrd.gz", root / "initrd");
    ProcessResult removed = RunMerged({"sbattach", "--remove", (root / "vmlinuz").string()});
    EXPECT_TRUE(removed.ok()) << removed.output;
    fs::path iso = dir_.path() / "velmo-unsigned.iso";
    ProcessResult made = RunMerged({"xorriso", "-as", "mkisofs", "-quiet", "-r", "-V", "UNSIGNED", "-o", iso.string(),
                                    root.parent_path().string()});
    EXPECT_TRUE(made.ok()) << made.output;
    return iso;
  }

  // velmo-cli builds a stick image with both entries; `secure_boot` sets the switch.
  fs::path BuildStick(const std::string& name, bool secure_boot, const fs::path& unsigned_iso) {
    fs::path stick = dir_.path() / name;
    for (const std::vector<std::string>& step : {std::vector<std::string>{"efi", "on"},
                                                 {"efi", "secure-boot", secure_boot ? "on" : "off"},
                                                 {"deselect", "--all"},
                                                 {"assign", kUnsigned, unsigned_iso.string()},
                                                 {"assign", kSigned, live_.string()},
                                                 {"select", kUnsigned},
                                                 {"select", kSigned}}) {
      ProcessResult r = Cli(step);
      EXPECT_TRUE(r.ok()) << step[0] << " " << step[1] << ": " << r.output;
    }
    ProcessResult built = Cli({"build-usb", "--image", stick.string(), "--size", "128M"});
    EXPECT_TRUE(built.ok()) << built.output;
    EXPECT_NE(built.output.find("The USB is Bootable"), std::string::npos) << built.output;
    return stick;
  }

  // A file of a stick image, copied out with mtools.
  std::string StickFile(const fs::path& stick, const std::string& path) {
    fs::path out = dir_.path() / "read.bin";
    fs::remove(out);
    ProcessResult r = RunMerged({"mcopy", "-n", "-i", stick.string() + "@@1048576", "::/" + path, out.string()}, 60000);
    return r.ok() ? FileBytes(out) : std::string();
  }

  TempDir dir_;
  fs::path live_;
};

TEST_F(SecureBootStick, SignedChainBootsDebianKernelAndTellsWhyAnUnsignedOneCannot) {
  const fs::path unsigned_iso = MakeUnsignedImage();
  const fs::path stick = BuildStick("stick-sb.img", true, unsigned_iso);
  if (HasFatalFailure() || HasFailure()) return;

  // Debian's signed chain where the firmware and shim look for it.
  EXPECT_EQ(StickFile(stick, "efi/boot/bootx64.efi"), FileBytes(kShim));
  EXPECT_EQ(StickFile(stick, "efi/boot/grubx64.efi"), FileBytes(kSignedGrub));
  EXPECT_NE(StickFile(stick, "efi/debian/grub.cfg").find("/copyng_VELMO"), std::string::npos);
  EXPECT_TRUE(StickFile(stick, "secureboot/bootx64.efi").empty()) << "the archive's folder stays off the stick";
  const std::string linux_menu = StickFile(stick, "boot/grub/linux.cfg");
  EXPECT_NE(linux_menu.find("this image cannot boot with Secure Boot on"), std::string::npos) << linux_menu;

  QemuDriver qemu;
  QemuOptions options;
  options.work_dir = dir_.path() / "sb-on";
  options.media = OvmfSecureBootFirmware(options.work_dir);
  options.media.insert(options.media.end(), {"-drive", "file=" + stick.string() + ",format=raw"});
  ASSERT_TRUE(qemu.Start(options)) << qemu.error();
  ASSERT_TRUE(qemu.WaitForScreen(IsGrubMenu, seconds(300))) << qemu.Serial().substr(0, 4000);
  // grub.cfg -> the Linux menu ("<== back", the unsigned entry, the signed entry).
  PressAndWait(qemu, "up");
  for (const char* key : {"ret", "down"}) PressAndWait(qemu, key);
  qemu.SendKey("ret");
  // The message stays up ten seconds, less than a few readings take on a loaded
  // machine: every screen of the next minute is kept and read afterwards.
  std::vector<Screen> screens = CollectScreens(qemu, seconds(60));
  std::string seen;
  bool message = false;
  for (const Screen& screen : screens) {
    std::string text = TextOf(screen, options.work_dir);
    seen += text + "\n----\n";
    // (tesseract may read "cannot" as "camot" in GRUB's font)
    if (text.find("boot with Secure Boot on: turn Secure Boot off") != std::string::npos) {
      message = true;
      break;
    }
  }
  ASSERT_TRUE(message) << "no Secure Boot message in " << screens.size() << " screens:\n" << seen;
  EXPECT_EQ(qemu.Serial().find(kLiveFixtureMarker), std::string::npos);
  // Ten seconds later the Linux menu is back, "<== back" highlighted (the category
  // menus draw no grey bar: the menu is known by its text).
  // GRUB's clock runs slow under software emulation on a loaded machine: its ten
  // seconds can last minutes.
  auto menu = WaitForScreenText(qemu, "VELMO Live Signed", seconds(420));
  ASSERT_TRUE(menu) << ScreenText(qemu);
  for (const char* key : {"down", "down"}) PressAndWait(qemu, key);
  qemu.SendKey("ret");
  auto marker = qemu.WaitForSerial(kLiveFixtureMarker, seconds(240));
  ASSERT_TRUE(marker) << qemu.Serial().substr(0, 4000);
  EXPECT_NE(marker->find("velmo=sb-signed"), std::string::npos) << *marker;
}

TEST_F(SecureBootStick, WithoutTheSwitchTheFirmwareRefusesTheStick) {
  const fs::path unsigned_iso = MakeUnsignedImage();
  const fs::path stick = BuildStick("stick-plain.img", false, unsigned_iso);
  if (HasFatalFailure() || HasFailure()) return;
  EXPECT_NE(StickFile(stick, "efi/boot/bootx64.efi"), FileBytes(kShim));
  EXPECT_EQ(StickFile(stick, "boot/grub/linux.cfg").find("Secure Boot"), std::string::npos);

  QemuDriver qemu;
  QemuOptions options;
  options.work_dir = dir_.path() / "sb-off";
  options.media = OvmfSecureBootFirmware(options.work_dir);
  options.media.insert(options.media.end(), {"-drive", "file=" + stick.string() + ",format=raw"});
  ASSERT_TRUE(qemu.Start(options)) << qemu.error();
  // OVMF says on its console why the disk does not start: its loader is not signed.
  auto refused = qemu.WaitForSerial("HARDDISK", seconds(300));
  auto denied = qemu.WaitForSerial("Access Denied", seconds(120));
  ASSERT_TRUE(denied) << qemu.Serial().substr(0, 4000);
  EXPECT_NE(denied->find("HARDDISK"), std::string::npos) << *denied;
  EXPECT_TRUE(refused);
  EXPECT_FALSE(qemu.WaitForSerial("Welcome to GRUB", seconds(1)));
}

}  // namespace
}  // namespace velmo
