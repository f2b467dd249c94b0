// Needs installed programs: 7z xorriso mtools losetup mkfs.fat runuser useradd pkexec Xvfb import tesseract
// velmo-cli run by an ordinary desktop user (a test user this test creates): it builds a
// stick image and an ISO with no privilege at all, and a write to a device says that
// an administrator's authorisation is needed (or was refused) before anything is
// written, instead of failing later on a permission error. Runs only as root (to
// create the user and the loop device); skipped otherwise.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/settings.h"
#include "platform/block_device.h"
#include "platform/process.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "velmo-desktop";
constexpr const char* kGrubRescue = "s-uti-GRB-0206-01";
constexpr const char* kGrubRescueIso = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso";

ProcessResult Tool(const std::vector<std::string>& argv) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  options.timeout_ms = 120000;
  return RunProcess(argv, options);
}

class DesktopUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can create the test user";
    if (!fs::exists(kGrubRescueIso)) GTEST_SKIP() << kGrubRescueIso << " is not installed (grub-rescue-pc)";
    if (!::getpwnam(kUser)) {
      ProcessResult add = Tool({"useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", kUser});
      ASSERT_TRUE(add.ok()) << add.output;
    }
    const passwd* pw = ::getpwnam(kUser);
    ASSERT_NE(pw, nullptr);
    uid = pw->pw_uid;
    fs::copy(VELMO_HOME_DIR, Home(), fs::copy_options::recursive);
    for (const char* scratch : {"log", "Temp", "tools"}) fs::remove_all(Home() / scratch);
    fs::remove(Home() / "CFG" / "charger.xml");
    fs::remove(Home() / "CFG" / "iso_loaded.xml");
    ASSERT_TRUE(Tool({"chown", "-R", std::string(kUser) + ":", dir.path().string()}).ok());
  }

  fs::path Home() const { return dir.path() / "home"; }

  // velmo-cli as the user, from the user's copy of the program folder.
  ProcessResult Cli(std::vector<std::string> args) {
    std::vector<std::string> argv = {"runuser",
                                     "-u",
                                     kUser,
                                     "--",
                                     "env",
                                     "HOME=" + dir.path().string(),
                                     (Home() / "velmo-cli").string(),
                                     "--home",
                                     Home().string(),
                                     "--yes"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    options.timeout_ms = 600000;
    return RunProcess(argv, options);
  }

  uid_t Owner(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
  }

  TempDir dir;
  uid_t uid = 0;
};

TEST_F(DesktopUserTest, BuildsAStickImageAndAnIsoWithoutPrivileges) {
  ProcessResult r = Cli({"assign", kGrubRescue, kGrubRescueIso});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = Cli({"select", kGrubRescue});
  ASSERT_EQ(r.exit_code, 0) << r.output;

  const fs::path stick = dir.path() / "stick.img";
  r = Cli({"build-usb", "--image", stick.string(), "--size", "128M"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(Owner(stick), uid);
  ProcessResult menu = Tool({"mtype", "-i", stick.string() + "@@1M", "::/VELMO/tools.cfg"});
  EXPECT_TRUE(menu.ok()) << menu.output;

  const fs::path iso = dir.path() / "velmo.iso";
  r = Cli({"build-iso", "--output", iso.string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(Owner(iso), uid);
  ProcessResult listing = Tool({"7z", "l", "-ba", iso.string(), "VELMO/tools.cfg"});
  EXPECT_NE(listing.output.find("tools.cfg"), std::string::npos) << listing.output;
}

TEST_F(DesktopUserTest, ADeviceWriteAsksForAuthorisationFirst) {
  fs::path image = dir.path() / "disk.img";
  ASSERT_TRUE(WriteOnePartitionDisk(image, 64));
  LoopDevice loop(image, true);
  if (!loop.ok()) GTEST_SKIP() << loop.why();
  const std::string part = loop.Partition(1);
  ASSERT_TRUE(Tool({"mkfs.fat", "-F", "32", "-n", "OLD", "-i", "12345678", part}).ok());
  ASSERT_TRUE(Tool({"mmd", "-i", part, "::/VELMO"}).ok());
  // The user may read the unit (as a desktop's ACL for the seat's user allows), not
  // write it; a loop device is a fixed disk, which the user's settings let VELMO offer.
  struct Mode {
    std::string node;
    fs::perms old;
  };
  std::vector<Mode> modes;
  for (const std::string& node : {loop.device(), part}) {
    modes.push_back({node, fs::status(node).permissions()});
    fs::permissions(node, fs::perms::others_read, fs::perm_options::add);
  }
  struct Restore {
    std::vector<Mode>& modes;
    ~Restore() {
      std::error_code ec;
      for (const auto& m : modes) fs::permissions(m.node, m.old, fs::perm_options::replace, ec);
    }
  } restore{modes};
  {
    Settings settings(Home() / "CFG" / "VELMO.ini");
    settings.WriteBool("USB", "HideHD", false);
  }
  ASSERT_TRUE(Tool({"chown", "-R", std::string(kUser) + ":", Home().string()}).ok());

  ProcessResult drives = Cli({"drives"});
  ASSERT_NE(drives.output.find(part), std::string::npos) << drives.output;

  for (const char* command : {"format", "fix-bootsect"}) {
    ProcessResult r = Cli({command, "--target", part});
    EXPECT_EQ(r.exit_code, 1) << command << "\n" << r.output;
    const bool said = r.output.find("authorisation needed") != std::string::npos ||
                      r.output.find("authorisation refused") != std::string::npos;
    EXPECT_TRUE(said) << command << "\n" << r.output;
    EXPECT_EQ(r.output.find("Permission denied"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("setfacl"), std::string::npos) << r.output;
  }
  auto tags = ProbeDevice(part).value_or(DeviceTags{});
  EXPECT_EQ(tags["LABEL"], "OLD");
  EXPECT_EQ(tags["UUID"], "1234-5678");
}

// A program run in the background until the object goes (its process group is killed).
class Background {
 public:
  explicit Background(std::vector<std::string> argv) {
    thread_ = std::thread([this, argv] {
      ProcessOptions options;
      options.mode = LaunchMode::ReadMerged;
      options.cancel = &stop_;
      result_ = RunProcess(argv, options);
      ended_ = true;
    });
  }
  ~Background() {
    stop_ = true;
    thread_.join();
  }
  bool ended() const { return ended_; }
  const ProcessResult& result() const { return result_; }

 private:
  std::atomic<bool> stop_{false}, ended_{false};
  ProcessResult result_;
  std::thread thread_;
};

TEST_F(DesktopUserTest, TheWindowShowsTheCatalogueUnderXvfb) {
  const fs::path window = Home() / "velmo";
  if (!fs::exists(window)) GTEST_SKIP() << "the window program is not built";
  for (const char* program : {"Xvfb", "import", "convert", "tesseract"})
    if (FindProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  const std::string display = ":" + std::to_string(70 + ::getpid() % 200);
  // -ac: the test user's window may use the server root started.
  Background server({"Xvfb", display, "-screen", "0", "1280x900x24", "-ac", "-nolisten", "tcp"});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_FALSE(server.ended()) << server.result().output;

  Background velmo({"runuser", "-u", kUser, "--", "env", "HOME=" + dir.path().string(), "DISPLAY=" + display,
                    "QT_QPA_PLATFORM=xcb", window.string(), "--home", Home().string()});
  // Start-up ends with "Run!" in the day's log, once the catalogue is loaded and shown.
  const fs::path log_folder = Home() / "log";
  bool running = false;
  for (int i = 0; i < 240 && !running && !velmo.ended(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::error_code ec;
    for (fs::directory_iterator it(log_folder, ec), end; !ec && it != end; it.increment(ec))
      if (ReadText(it->path()).value_or("").find(" - Run!") != std::string::npos) running = true;
  }
  ASSERT_TRUE(running) << "the window did not start: " << velmo.result().output;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_FALSE(velmo.ended()) << velmo.result().output;

  const fs::path shot = dir.path() / "window.png", large = dir.path() / "window-large.png";
  ASSERT_TRUE(Tool({"import", "-display", display, "-window", "root", shot.string()}).ok());
  ASSERT_TRUE(Tool({"convert", shot.string(), "-colorspace", "Gray", "-resize", "200%", large.string()}).ok());
  ProcessResult text = Tool({"tesseract", large.string(), "-", "--psm", "6"});
  ASSERT_TRUE(text.ok()) << text.output;
  // The Antivirus tab of the default catalogue, as the user's window shows it.
  EXPECT_NE(text.output.find("Kaspersky"), std::string::npos) << text.output;
}

}  // namespace
}  // namespace velmo
