// End-to-end: velmo-cli builds an ISO image and a FAT32 stick image from the fixture
// live image and a memdisk image, and both boot in QEMU (SeaBIOS, software emulation)
// to the BIOS menu and, through key presses, into the fixture kernel, which prints the
// command line the menu passed on the serial console.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/live_fixture.h"
#include "support/program_folder.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {
namespace fs = std::filesystem;
using std::chrono::seconds;

// The options of an mtools run on the stick image.
ProcessOptions MtoolsOptions(LaunchMode mode) {
  ProcessOptions o;
  o.mode = mode;
  o.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  return o;
}

constexpr const char* kLive = "s-lnx-E2E-0001-01";
constexpr const char* kSecond = "s-lnx-E2E-0002-01";
constexpr const char* kGrubRescue = "s-uti-GRB-0206-01";
constexpr const char* kGrubRescueIso = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso";

// Shared by every test: the fixture images and a program folder copied from the build.
class MediaBoot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fs::path images = dir_->path() / "images";
    fs::create_directories(images);
    fs::path live = LiveFixtureIso(&setup_error_);
    if (live.empty()) return;
    fs::copy_file(live, images / "velmo-live.iso");
    fs::copy_file(live, images / "velmo-live2.iso");
    fs::path home = dir_->path() / "home";
    CopyBuiltProgramFolder(home);
    EncipherInto(fs::path(VELMO_TEST_DATA) / "e2e" / "QIX_LNX.xml", home / "CFG" / "QIX_LNX.xml");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!setup_error_.empty()) GTEST_SKIP() << setup_error_;
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
  }

  static fs::path Home() { return dir_->path() / "home"; }
  static fs::path Image(const std::string& name) { return dir_->path() / "images" / name; }

  // velmo-cli --home HOME --yes ARGS...; the output is kept for the assertions.
  ProcessResult Cli(const std::vector<std::string>& args) {
    ProcessResult r = RunCopiedCli(Home(), args);
    last_output_ = r.output;
    return r;
  }
  void Select(const std::vector<std::pair<std::string, fs::path>>& entries) {
    ASSERT_TRUE(Cli({"deselect", "--all"}).ok()) << last_output_;
    for (const auto& [id, image] : entries) {
      ASSERT_TRUE(Cli({"assign", id, image.string()}).ok()) << last_output_;
      ASSERT_TRUE(Cli({"select", id}).ok()) << last_output_;
    }
  }

  // From the main menu (HD, Tools, [Utility,] Linux, Reboot): `downs` steps to the Linux
  // entry, into its sub-menu and onto its entry `index` (0 = the first after "<==Back").
  static void ChooseLinuxEntry(QemuDriver& qemu, int downs, int index) {
    for (int i = 0; i < downs; ++i) qemu.SendKey("down");
    qemu.SendKey("ret");
    std::this_thread::sleep_for(seconds(2));
    for (int i = 0; i <= index; ++i) qemu.SendKey("down");
    qemu.SendKey("ret");
  }

  void BootToMarker(const std::vector<std::string>& media, const std::string& name, int downs, int entry,
                    const std::string& expected) {
    QemuDriver qemu;
    ASSERT_TRUE(qemu.Start(QemuOptions{"qemu-system-x86_64", 512, media, dir_->path() / name})) << qemu.error();
    auto menu = qemu.WaitForScreen(IsVesaMenu, seconds(120));
    ASSERT_TRUE(menu) << "no boot menu; serial: " << qemu.Serial();
    ChooseLinuxEntry(qemu, downs, entry);
    auto line = qemu.WaitForSerial(kLiveFixtureMarker, seconds(120));
    ASSERT_TRUE(line) << "no marker; serial: " << qemu.Serial();
    EXPECT_NE(line->find(expected), std::string::npos) << *line;
    EXPECT_NE(line->find("initrd="), std::string::npos) << *line;
  }

  static TempDir* dir_;
  static std::string setup_error_;
  std::string last_output_;
};

TempDir* MediaBoot::dir_ = nullptr;
std::string MediaBoot::setup_error_;

TEST_F(MediaBoot, IsoBootsToTheMenuAndTheLiveEntry) {
  Select({{kLive, Image("velmo-live.iso")}, {kGrubRescue, kGrubRescueIso}});
  fs::path iso = dir_->path() / "velmo.iso";
  ProcessResult built = Cli({"build-iso", "--output", iso.string()});
  ASSERT_TRUE(built.ok()) << built.output;
  EXPECT_NE(built.output.find("ISO Built!"), std::string::npos);
  ASSERT_TRUE(fs::exists(iso));
  BootToMarker({"-cdrom", iso.string(), "-boot", "d"}, "iso", 3, 0, "velmo=iso-one");
}

// One stick image through three commands: a build, a second build that adds an entry,
// "Update menu" and an uninstall; it boots to the fixture after each build.
TEST_F(MediaBoot, StickImageBuildsIncrementallyUpdatesAndUninstalls) {
  fs::path stick = dir_->path() / "stick.img";
  Select({{kLive, Image("velmo-live.iso")}});
  ProcessResult first = Cli({"build-usb", "--image", stick.string(), "--size", "128M"});
  ASSERT_TRUE(first.ok()) << first.output;
  EXPECT_NE(first.output.find("The USB is Bootable"), std::string::npos) << first.output;
  BootToMarker({"-drive", "file=" + stick.string() + ",format=raw,if=ide"}, "usb1", 2, 0, "velmo=usb-one");

  // The second build keeps the first entry (already present) and adds the second.
  // (The first run stores "re-write present images" on; the incremental road needs it off.)
  ASSERT_TRUE(Cli({"set", "USB/RWiso", "0"}).ok()) << last_output_;
  Select({{kLive, Image("velmo-live.iso")}, {kSecond, Image("velmo-live2.iso")}});
  ProcessResult second = Cli({"build-usb", "--image", stick.string()});
  ASSERT_TRUE(second.ok()) << second.output;
  EXPECT_NE(second.output.find("VELMO Live Fixture is already present in USB pen " + stick.string()), std::string::npos)
      << second.output;
  EXPECT_EQ(second.output.find("VELMO Live Fixture : velmo-live.iso"), std::string::npos);
  EXPECT_NE(second.output.find("VELMO Live Second : velmo-live2.iso"), std::string::npos);
  ProcessResult listed = Cli({"installed", "--image", stick.string()});
  EXPECT_NE(listed.output.find(std::string(kLive) + "\tVELMO Live Fixture"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find(std::string(kSecond) + "\tVELMO Live Second"), std::string::npos);
  BootToMarker({"-drive", "file=" + stick.string() + ",format=raw,if=ide"}, "usb2", 2, 1, "velmo=usb-two");

  // "Update menu" writes the Linux menu again from the inventory alone.
  auto mtype = [&](const std::string& path) {
    return RunProcess({"mtype", "-i", stick.string() + "@@1048576", "::/" + path},
                      MtoolsOptions(LaunchMode::ReadHidden));
  };
  ASSERT_TRUE(RunProcess({"mdel", "-i", stick.string() + "@@1048576", "::/VELMO/linux.cfg"},
                         MtoolsOptions(LaunchMode::WaitHidden))
                  .ok());
  ProcessResult updated = Cli({"update-menu", "--image", stick.string()});
  ASSERT_TRUE(updated.ok()) << updated.output;
  ProcessResult linux_menu = mtype("VELMO/linux.cfg");
  ASSERT_TRUE(linux_menu.ok());
  EXPECT_NE(linux_menu.output.find("VELMO Live Fixture"), std::string::npos) << linux_menu.output;
  EXPECT_NE(linux_menu.output.find("VELMO Live Second"), std::string::npos);

  // Removing the first entry takes its folder and record; "shared" stays for the second.
  ProcessResult removed = Cli({"uninstall", kLive, "--image", stick.string()});
  ASSERT_TRUE(removed.ok()) << removed.output;
  EXPECT_FALSE(mtype("e2elive/casper/vmlinuz").ok());
  EXPECT_TRUE(mtype("e2elive2/casper/vmlinuz").ok());
  EXPECT_TRUE(mtype("shared/info").ok());
  listed = Cli({"installed", "--image", stick.string()});
  EXPECT_EQ(listed.output.find(kLive), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find(kSecond), std::string::npos);
  ProcessResult uninstall_list = mtype("VELMO/_uninstall");
  EXPECT_NE(uninstall_list.output.find("shared = 1"), std::string::npos) << uninstall_list.output;
  linux_menu = mtype("VELMO/linux.cfg");
  EXPECT_EQ(linux_menu.output.find("VELMO Live Fixture"), std::string::npos) << linux_menu.output;
}

}  // namespace
}  // namespace velmo
