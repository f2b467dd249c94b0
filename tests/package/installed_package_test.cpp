// Needs installed programs: dpkg-buildpackage apt-get runuser useradd qemu-system-x86_64 Xvfb xdotool import
// VELMO installed as a Debian user installs it: the package of this build (made through
// scripts/package and the debian/ rules) installed with apt-get; an ordinary user lists
// the catalogue, assigns an image Debian carries, builds an ISO that boots to its menu
// and starts the window from the desktop entry, and everything that user's runs wrote
// lies in the user's XDG folders while the package's files stay as installed. A newer
// package installed over it keeps the user's assignment and settings; apt-get remove
// leaves none of the package's files. Runs only as root (apt-get, the test user).

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "support/background_program.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kUser = "velmo-package";
constexpr const char* kGrubRescue = "s-uti-GRB-0206-01";
constexpr const char* kGrubRescueIso = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso";

ProcessResult Tool(const std::vector<std::string>& argv, int timeout_ms = 600000) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.env = {{"DEBIAN_FRONTEND", "noninteractive"}};
  options.timeout_ms = timeout_ms;
  return RunProcess(argv, options);
}

// The package's files (not its folders) with their SHA-256, as dpkg lists them.
std::map<std::string, std::string> PackageFiles() {
  std::map<std::string, std::string> files;
  ProcessResult listed = Tool({"dpkg-query", "-L", "velmo"});
  for (const auto& line : NonEmptyLines(listed.output)) {
    std::error_code ec;
    if (line[0] != '/' || !fs::is_regular_file(fs::symlink_status(line, ec))) continue;
    ProcessResult sum = Tool({"sha256sum", line});
    files[line] = sum.output.substr(0, 64);
  }
  return files;
}

class InstalledPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can install a package and create the test user";
    ASSERT_TRUE(fs::exists(kGrubRescueIso)) << "grub-rescue-pc is not installed (scripts/install-deps)";
    if (!::getpwnam(kUser)) {
      ProcessResult add = Tool({"useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", kUser});
      ASSERT_TRUE(add.ok()) << add.output;
    }
    // The user's home inside this test's folder, which the user may pass through.
    fs::permissions(dir_.path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    fs::create_directories(Home());
    ASSERT_TRUE(Tool({"chown", std::string(kUser) + ":", Home().string()}).ok());
    // What an earlier, interrupted run left installed goes first.
    Tool({"apt-get", "remove", "-y", "-qq", "velmo"});
  }
  void TearDown() override {
    if (::geteuid() == 0) Tool({"apt-get", "remove", "-y", "-qq", "velmo"});
  }

  fs::path Home() const { return dir_.path() / "home"; }

  // The package of this build, at `version` (empty: the version of debian/changelog).
  fs::path Package(const std::string& version) {
    const fs::path out = dir_.path() / ("dist-" + (version.empty() ? std::string("first") : version));
    std::vector<std::string> argv = {std::string(VELMO_SOURCE_DIR) + "/scripts/package",
                                     "--prebuilt",
                                     fs::path(VELMO_HOME_DIR).parent_path().string(),
                                     "--output",
                                     out.string(),
                                     "--no-lintian"};
    if (!version.empty()) argv.insert(argv.end(), {"--version", version});
    ProcessResult made = Tool(argv);
    EXPECT_TRUE(made.ok()) << made.output;
    for (const auto& entry : fs::directory_iterator(out))
      if (entry.path().extension() == ".deb" && entry.path().filename().string().rfind("velmo_", 0) == 0)
        return entry.path();
    ADD_FAILURE() << "no package in " << out << "\n" << made.output;
    return {};
  }

  void Install(const fs::path& deb) {
    // "./" makes apt-get take a file; its dependencies are installed already.
    ProcessResult installed = Tool({"apt-get", "install", "-y", "-qq", "--no-install-recommends", deb.string()});
    ASSERT_TRUE(installed.ok()) << installed.output;
  }

  // `command` run as the test user in a login-like environment: HOME set, no XDG
  // variable (their defaults under HOME hold); `variables` ("NAME=value") added.
  std::vector<std::string> AsUser(const std::vector<std::string>& variables,
                                  const std::vector<std::string>& command) const {
    std::vector<std::string> argv = {
        "runuser",     "-u", kUser, "--", "env", "-i", "HOME=" + Home().string(), "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
        "LANG=C.UTF-8"};
    argv.insert(argv.end(), variables.begin(), variables.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }

  // The installed velmo-cli as the test user.
  ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/velmo-cli", "--yes"});
    return Tool(AsUser({}, args));
  }

  // The files under the user's home, relative to it.
  std::set<std::string> HomeFiles() const {
    std::set<std::string> files;
    for (auto it = fs::recursive_directory_iterator(Home()); it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_directory()) files.insert(it->path().lexically_relative(Home()).string());
    return files;
  }

  TempDir dir_;
};

TEST_F(InstalledPackageTest, AUserBuildsAndBootsAnIsoWithEverythingInTheirOwnFolders) {
  const fs::path first = Package("");
  ASSERT_FALSE(first.empty());
  ASSERT_NO_FATAL_FAILURE(Install(first));
  const std::map<std::string, std::string> installed = PackageFiles();
  for (const char* file :
       {"/usr/bin/velmo-cli", "/usr/bin/velmo", "/usr/libexec/velmo/velmo-helper", "/usr/share/velmo/VELMO_1"})
    EXPECT_TRUE(installed.count(file)) << file << " is not in the package";

  ProcessResult r = Cli({"list"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("GRUB Rescue CD"), std::string::npos) << r.output;
  r = Cli({"assign", kGrubRescue, kGrubRescueIso});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = Cli({"select", kGrubRescue});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = Cli({"set", "ISO/TimeoutISO", "123"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const fs::path iso = Home() / "velmo.iso";
  r = Cli({"build-iso", "--output", iso.string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;

  // Every file the runs wrote is in the user's XDG folders (or is the ISO they named).
  const std::set<std::string> written = HomeFiles();
  EXPECT_TRUE(written.count("velmo.iso"));
  bool settings = false, log = false;
  for (const auto& file : written) {
    const bool ours = file == "velmo.iso" || file.rfind(".config/velmo/", 0) == 0 ||
                      file.rfind(".local/share/velmo/", 0) == 0 || file.rfind(".local/state/velmo/", 0) == 0 ||
                      file.rfind(".cache/velmo/", 0) == 0;
    EXPECT_TRUE(ours) << "written outside the XDG folders: " << file;
    settings = settings || file == ".config/velmo/VELMO.ini";
    log = log || file.rfind(".local/state/velmo/", 0) == 0;
  }
  EXPECT_TRUE(settings && log) << "no settings or log in the XDG folders";
  // The package's files are as installed: the user's runs wrote nothing under /usr.
  EXPECT_EQ(PackageFiles(), installed);

  {  // The ISO boots to its menu under SeaBIOS.
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_.path() / "qemu";
    options.media = {"-cdrom", iso.string(), "-boot", "d"};
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    const fs::path shot = fs::path(VELMO_FIXTURE_DIR) / "screens" / "installed-package-iso-menu.png";
    fs::create_directories(shot.parent_path());
    ASSERT_TRUE(qemu.WaitForScreen(IsVesaMenu, seconds(180))) << qemu.Serial().substr(0, 4000);
    EXPECT_TRUE(qemu.ScreenDump(shot).has_value());
    std::cout << "the ISO's menu: " << shot.string() << "\n";
  }

  {  // The desktop entry's Exec line starts the installed window.
    std::string exec;
    std::ifstream desktop("/usr/share/applications/org.velmo.Velmo.desktop");
    for (std::string line; std::getline(desktop, line);)
      if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    ASSERT_FALSE(exec.empty()) << "no Exec line in the desktop entry";
    std::vector<std::string> command;
    std::istringstream words(exec);
    for (std::string word; words >> word;)
      if (word[0] != '%') command.push_back(word);  // field codes (%U ...) name no file here
    const std::string display = ":" + std::to_string(60 + ::getpid() % 200);
    BackgroundProgram server({"Xvfb", display, "-screen", "0", "1280x900x24", "-ac", "-nolisten", "tcp"});
    std::this_thread::sleep_for(seconds(2));
    ASSERT_FALSE(server.ended()) << server.result().output;
    BackgroundProgram window(AsUser({"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"}, command));
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    options.env = {{"DISPLAY", display}};
    options.timeout_ms = 180000;
    ProcessResult found =
        RunProcess({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^VELMO [0-9]"}, options);
    ASSERT_TRUE(found.ok()) << "the window did not show: " << (window.ended() ? window.result().output : "");
    std::this_thread::sleep_for(seconds(3));
    const fs::path shot = fs::path(VELMO_FIXTURE_DIR) / "screens" / "installed-package-window.png";
    ProcessResult taken = RunProcess({"import", "-display", display, "-window", "root", shot.string()}, options);
    EXPECT_TRUE(taken.ok()) << taken.output;
    std::cout << "the installed window: " << shot.string() << "\n";
  }

  // A newer package over it: the user's assignment and settings stay.
  const fs::path newer = Package("99.0.0");
  ASSERT_FALSE(newer.empty());
  ASSERT_NO_FATAL_FAILURE(Install(newer));
  ProcessResult version = Tool({"dpkg-query", "-W", "-f", "${Version}", "velmo"});
  EXPECT_EQ(version.output, "99.0.0");
  r = Cli({"list", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The image path is in the listing only as the entry's assignment.
  EXPECT_NE(r.output.find(std::string("\"") + kGrubRescueIso + "\""), std::string::npos) << r.output;
  r = Cli({"settings"});
  EXPECT_NE(r.output.find("Timeout ISO: 123"), std::string::npos) << r.output;

  // Removed: none of the package's files is left.
  const std::map<std::string, std::string> upgraded = PackageFiles();
  ProcessResult removed = Tool({"apt-get", "remove", "-y", "-qq", "velmo"});
  ASSERT_TRUE(removed.ok()) << removed.output;
  for (const auto& [file, sum] : upgraded) EXPECT_FALSE(fs::exists(file)) << file << " is left after apt-get remove";
  // The user's files are theirs: a removal does not touch them.
  EXPECT_TRUE(fs::exists(Home() / ".config/velmo/VELMO.ini"));
}

}  // namespace
}  // namespace velmo
