// Needs installed programs: 7z xorriso mtools losetup mkfs.fat runuser useradd pkexec Xvfb import tesseract xdotool
// velmo-cli run by an ordinary desktop user (a test user this test creates): it builds a
// stick image and an ISO with no privilege at all, and a write to a device says that
// an administrator's authorisation is needed (or was refused) before anything is
// written, instead of failing later on a permission error. The window, started by that
// user on Xvfb, shows the catalogue and builds an ISO driven through X's input. Runs
// only as root (to create the user and the loop device); skipped otherwise.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/settings.h"
#include "platform/block_device.h"
#include "platform/process.h"
#include "support/background_program.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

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
    CopyBuiltProgramFolder(Home());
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

// Xvfb and the window started by the test user on it, until the object goes.
class WindowOnXvfb {
 public:
  WindowOnXvfb(const fs::path& window, const fs::path& home, const fs::path& user_home)
      : display_(":" + std::to_string(70 + ::getpid() % 200)),
        // -ac: the test user's window may use the server root started.
        server_({"Xvfb", display_, "-screen", "0", "1280x900x24", "-ac", "-nolisten", "tcp"}),
        home_(home) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (server_.ended()) return;
    velmo_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{
        "runuser", "-u", kUser, "--", "env", "HOME=" + user_home.string(), "DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
        window.string(), "--home", home.string()});
  }
  ~WindowOnXvfb() { velmo_.reset(); }

  const std::string& display() const { return display_; }
  std::string ServerOutput() const { return server_.ended() ? server_.result().output : std::string(); }
  std::string WindowOutput() const { return velmo_ && velmo_->ended() ? velmo_->result().output : std::string(); }
  bool WindowEnded() const { return !velmo_ || velmo_->ended(); }

  // The day's logs, all of them.
  std::string Log() const {
    std::string text;
    std::error_code ec;
    for (fs::directory_iterator it(home_ / "log", ec), end; !ec && it != end; it.increment(ec))
      text += ReadText(it->path()).value_or("");
    return text;
  }
  // Waits (at most `seconds`) until the logs hold `line`, while the window runs.
  bool WaitForLog(const std::string& line, int seconds) const {
    for (int i = 0; i < seconds * 2; ++i) {
      if (Log().find(line) != std::string::npos) return true;
      if (WindowEnded()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
  }

 private:
  std::string display_;
  BackgroundProgram server_;
  fs::path home_;
  std::unique_ptr<BackgroundProgram> velmo_;
};

TEST_F(DesktopUserTest, TheWindowShowsTheCatalogueUnderXvfb) {
  const fs::path window = Home() / "velmo";
  if (!fs::exists(window)) GTEST_SKIP() << "the window program is not built";
  for (const char* program : {"Xvfb", "import", "convert", "tesseract"})
    if (FindProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  WindowOnXvfb screen(window, Home(), dir.path());
  ASSERT_TRUE(screen.ServerOutput().empty()) << screen.ServerOutput();
  // Start-up ends with "Run!" in the day's log, once the catalogue is loaded and shown.
  ASSERT_TRUE(screen.WaitForLog(" - Run!", 120)) << "the window did not start: " << screen.WindowOutput();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_FALSE(screen.WindowEnded()) << screen.WindowOutput();
  const std::string& display = screen.display();

  const fs::path shot = dir.path() / "window.png", large = dir.path() / "window-large.png";
  ASSERT_TRUE(Tool({"import", "-display", display, "-window", "root", shot.string()}).ok());
  ASSERT_TRUE(Tool({"convert", shot.string(), "-colorspace", "Gray", "-resize", "200%", large.string()}).ok());
  ProcessResult text = Tool({"tesseract", large.string(), "-", "--psm", "6"});
  ASSERT_TRUE(text.ok()) << text.output;
  // The Antivirus tab of the default catalogue, as the user's window shows it.
  EXPECT_NE(text.output.find("Kaspersky"), std::string::npos) << text.output;
}

// The window driven as a person drives it, through X's own input (xdotool): the
// Utility page from the side column, the entry ticked in its list from the keyboard,
// "Create ISO" from the ISO menu's accelerators, the file named in the save dialog.
TEST_F(DesktopUserTest, TheWindowBuildsAnIsoFromTheKeyboard) {
  const fs::path window = Home() / "velmo";
  if (!fs::exists(window)) GTEST_SKIP() << "the window program is not built";
  for (const char* program : {"Xvfb", "xdotool", "xorriso", "blkid"})
    if (FindProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  // The image is assigned from the command line; the tick is the window's.
  ProcessResult assigned = Cli({"assign", kGrubRescue, kGrubRescueIso});
  ASSERT_EQ(assigned.exit_code, 0) << assigned.output;

  WindowOnXvfb screen(window, Home(), dir.path());
  ASSERT_TRUE(screen.ServerOutput().empty()) << screen.ServerOutput();
  ASSERT_TRUE(screen.WaitForLog(" - Run!", 120)) << "the window did not start: " << screen.WindowOutput();
  auto xdotool = [&](std::vector<std::string> args, int timeout_ms = 20000) {
    args.insert(args.begin(), "xdotool");
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    options.env = {{"DISPLAY", screen.display()}};
    options.timeout_ms = timeout_ms;
    ProcessResult run = RunProcess(args, options);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return run;
  };
  auto window_named = [&](const std::string& pattern) {
    ProcessResult found = xdotool({"search", "--sync", "--onlyvisible", "--name", pattern}, 120000);
    return found.ok() ? found.output.substr(0, found.output.find('\n')) : std::string();
  };

  const std::string main_window = window_named("^VELMO [0-9]");
  ASSERT_FALSE(main_window.empty()) << "no main window";
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", main_window}).ok());
  // The focus starts on the first page button: Tab to Utility, Space shows its page.
  ASSERT_TRUE(xdotool({"key", "Tab", "space"}).ok());
  // Back past the page buttons' start, the exit, ISO and USB buttons to the page's list;
  // the list finds the entry by the first letters of its name and Space ticks it.
  ASSERT_TRUE(xdotool({"key", "--delay", "150", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"}).ok());
  // (A space would tick the current row: the first word only.)
  ASSERT_TRUE(xdotool({"type", "--delay", "150", "GRUB"}).ok());
  ASSERT_TRUE(xdotool({"key", "space"}).ok());
  ASSERT_TRUE(xdotool({"key", "alt+i"}).ok());
  ASSERT_TRUE(xdotool({"key", "c"}).ok());

  // The save dialog starts in the program folder's ISO folder: the file goes elsewhere.
  const std::string dialog = window_named("^Save VELMO ISO$");
  ASSERT_FALSE(dialog.empty()) << "no save dialog:\n" << screen.Log();
  const fs::path iso = dir.path() / "from-window.iso";
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", dialog}).ok());
  ASSERT_TRUE(xdotool({"type", "--delay", "50", iso.string()}).ok());
  ASSERT_TRUE(xdotool({"key", "Return"}).ok());

  ASSERT_TRUE(screen.WaitForLog(" - Creation VELMO ended!", 600)) << screen.Log() << screen.WindowOutput();
  const std::string log = screen.Log();
  EXPECT_NE(log.find("ISO " + iso.string() + " built"), std::string::npos) << log;
  ASSERT_TRUE(fs::exists(iso)) << log;
  EXPECT_EQ(Owner(iso), uid);
  ProcessResult probe = Tool({"blkid", "-p", "-o", "value", "-s", "TYPE", iso.string()});
  EXPECT_EQ(probe.output, "iso9660\n");
  // The ticked entry's image and the menus are on it.
  ProcessResult listing = Tool({"xorriso", "-indev", iso.string(), "-find", "/", "-type", "f"});
  EXPECT_TRUE(listing.ok()) << listing.output;
  for (const char* file : {"'/grubrescue/grub-rescue-cdrom.iso'", "'/VELMO/tools.cfg'", "'/VELMO/isolinux.bin'"})
    EXPECT_NE(listing.output.find(file), std::string::npos) << file << "\n" << listing.output;
  EXPECT_FALSE(screen.WindowEnded()) << screen.WindowOutput();
}

}  // namespace
}  // namespace velmo
