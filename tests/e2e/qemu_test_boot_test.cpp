// End-to-end: the QEMU test of velmo-cli. A built ISO image goes through
// "test-iso --headless" and a built stick image with UEFI menus through
// "test-usb --image --uefi --headless"; the test reads where the monitor is from
// velmo-cli's output, waits for the boot menu on a screendump, ends QEMU through the
// monitor, and checks the command line velmo-cli logged.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/log.h"
#include "platform/process.h"
#include "support/grub_screen.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {
namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kGrubRescue = "s-uti-GRB-0206-01";
constexpr const char* kGrubRescueIso = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso";

class QemuTestBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    if (!fs::exists(kGrubRescueIso)) GTEST_SKIP() << "grub-rescue-pc is not installed";
    CopyBuiltProgramFolder(Home());
    ASSERT_TRUE(Cli({"assign", kGrubRescue, kGrubRescueIso}).ok()) << last_output_;
    ASSERT_TRUE(Cli({"select", kGrubRescue}).ok()) << last_output_;
  }

  fs::path Home() const { return dir_.path() / "home"; }

  ProcessResult Cli(const std::vector<std::string>& args) {
    ProcessResult r = RunCopiedCli(Home(), args);
    last_output_ = r.output;
    return r;
  }

  // Runs velmo-cli with a headless QEMU test, attaches to its monitor, waits for a screen
  // that `is_menu` accepts, saves it as PNG, and quits QEMU. Returns the logged command line.
  template <typename P>
  std::string BootToMenu(const std::vector<std::string>& args, P is_menu, const std::string& name) {
    std::mutex mutex;
    std::vector<std::string> lines;
    ProcessResult result;
    std::thread cli([&] {
      std::vector<std::string> argv = {(Home() / "velmo-cli").string(), "--home", Home().string()};
      argv.insert(argv.end(), args.begin(), args.end());
      ProcessOptions o;
      o.mode = LaunchMode::ReadMerged;
      o.timeout_ms = 600000;
      o.on_line = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
      };
      result = RunProcess(argv, o);
    });
    auto find = [&](const std::string& prefix) -> std::string {
      std::lock_guard<std::mutex> lock(mutex);
      for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
      return {};
    };
    std::string monitor;
    for (int i = 0; i < 1200 && monitor.empty(); ++i) {
      monitor = find("QEMU monitor: ");
      if (monitor.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string serial = find("Serial log: ");
    QemuDriver qemu;
    bool attached = !monitor.empty() && qemu.Attach(monitor, dir_.path() / name);
    std::optional<Screen> menu;
    if (attached) menu = qemu.WaitForScreen(is_menu, seconds(300));
    if (menu) qemu.ScreenDump(dir_.path() / (name + ".png"));
    if (attached) qemu.Quit();
    cli.join();
    std::string output;
    for (const auto& line : lines) output += line + "\n";
    EXPECT_FALSE(monitor.empty()) << output;
    EXPECT_FALSE(serial.empty()) << output;
    EXPECT_TRUE(attached) << qemu.error();
    EXPECT_TRUE(menu) << "no boot menu on the screen; " << output;
    EXPECT_TRUE(result.started);
    // QEMU ended through its monitor: the test itself ran.
    EXPECT_TRUE(result.ok()) << output;
    EXPECT_FALSE(fs::exists(monitor)) << "the run's folder is left behind";
    std::string log = DailyLogText(Log(Home()));
    auto at = log.find("qemu-system-");
    return at == std::string::npos ? log : log.substr(at, log.find('\n', at) - at);
  }

  TempDir dir_;
  std::string last_output_;
};

// vesamenu draws its 640x480 background over the VELMO menu.
TEST_F(QemuTestBoot, TestIsoShowsTheVelmoMenu) {
  fs::path iso = dir_.path() / "velmo.iso";
  ASSERT_TRUE(Cli({"build-iso", "--output", iso.string()}).ok()) << last_output_;
  std::string line = BootToMenu({"test-iso", iso.string(), "--headless"}, IsVesaMenu, "iso");
  EXPECT_NE(line.find("qemu-system-x86_64 -cdrom " + iso.string() +
                      " -boot d -vga cirrus -m 512 -rtc base=localtime -M pc -display none -monitor unix:"),
            std::string::npos)
      << line;
}

TEST_F(QemuTestBoot, TestUsbImageInUefiShowsTheGrubMenu) {
  if (!OvmfInstalled()) GTEST_SKIP() << "OVMF is not installed";
  fs::path stick = dir_.path() / "stick.img";
  ASSERT_TRUE(Cli({"efi", "on"}).ok()) << last_output_;
  ASSERT_TRUE(Cli({"build-usb", "--image", stick.string(), "--size", "128M"}).ok()) << last_output_;
  ASSERT_TRUE(Cli({"set", "Qemu/VGA", "std"}).ok()) << last_output_;
  std::string line = BootToMenu({"test-usb", "--image", stick.string(), "--uefi", "--headless"}, IsGrubMenu, "uefi");
  EXPECT_NE(line.find("qemu-system-x86_64 -vga std -m 512 -rtc base=localtime -M pc -usb -drive file=" +
                      stick.string() + ",format=raw,if=ide,index=0,snapshot=on -drive " +
                      "if=pflash,format=raw,readonly=on,file=/usr/share/OVMF/OVMF_CODE_4M.fd -drive " +
                      "if=pflash,format=raw,file="),
            std::string::npos)
      << line;
}

}  // namespace
}  // namespace velmo
