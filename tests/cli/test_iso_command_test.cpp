// Needs installed programs: qemu-system-x86_64
// velmo-cli test-iso as a person runs it: SIGTERM (a service manager, `kill`), SIGINT or
// SIGKILL while QEMU runs headless ends QEMU with velmo-cli, and a windowed run whose QEMU has no
// display module says so instead of showing nothing.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"
#include "support/velmo_cli.h"
#include "tools/qemu_test.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The processes whose parent is `parent`, read from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces, the last ")" ends it.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// The command line of a running process (its arguments joined by spaces); empty once
// it is gone or a zombie.
std::string CommandLineOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

struct TestIsoCommandTest : ::testing::Test {
  TempDir home;
  fs::path iso = home.path() / "small.iso";
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    // Nothing bootable: the firmware says so and QEMU goes on running.
    std::ofstream(iso, std::ios::binary) << std::string(64 * 2048, '\0');
  }
};

// SIGTERM and SIGINT are caught: velmo-cli ends QEMU and says it was cancelled (130).
// SIGKILL cannot be caught: the kernel ends QEMU with velmo-cli.
TEST_F(TestIsoCommandTest, TheHeadlessQemuEndsWithVelmoCli) {
  const struct {
    int signal;
    int exit_code;  // -1: ended by the signal
  } cases[] = {{SIGTERM, 130}, {SIGINT, 130}, {SIGKILL, -1}};
  for (const auto& c : cases) {
    std::mutex mutex;
    std::condition_variable changed;
    pid_t cli = 0;
    bool monitor_shown = false, ended = false;
    ProcessResult result;
    std::thread run([&] {
      ProcessOptions o;
      o.mode = LaunchMode::ReadMerged;
      o.timeout_ms = 300000;
      o.on_start = [&](pid_t pid) {
        std::lock_guard<std::mutex> lock(mutex);
        cli = pid;
      };
      o.on_line = [&](const std::string& line) {
        if (line.rfind("QEMU monitor: ", 0) != 0) return;
        std::lock_guard<std::mutex> lock(mutex);
        monitor_shown = true;
        changed.notify_all();
      };
      const std::string cli = std::string(VELMO_HOME_DIR) + "/velmo-cli";
      ProcessResult r = RunProcess({cli, "--home", home.path().string(), "test-iso", "--headless", iso.string()}, o);
      std::lock_guard<std::mutex> lock(mutex);
      result = std::move(r);
      ended = true;
      changed.notify_all();
    });
    std::vector<pid_t> qemu;
    bool up = false, finished = false;
    pid_t cli_pid = 0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      up = changed.wait_for(lock, std::chrono::seconds(120), [&] { return monitor_shown || ended; }) && monitor_shown;
      // velmo-cli's QEMU: its child that runs the emulator on this image.
      if (up)
        for (pid_t child : ChildrenOf(cli))
          if (CommandLineOf(child).find(iso.string()) != std::string::npos) qemu.push_back(child);
      cli_pid = cli;
      finished = ended;
    }
    if (!up || qemu.size() != 1) {
      if (cli_pid > 0 && !finished) ::kill(cli_pid, SIGKILL);
      run.join();
      for (pid_t child : qemu) ::kill(child, SIGKILL);
      FAIL() << "QEMU did not come up as velmo-cli's child:\n" << result.output;
    }
    ASSERT_EQ(::kill(cli_pid, c.signal), 0);
    run.join();
    EXPECT_EQ(result.exit_code, c.exit_code) << strsignal(c.signal) << "\n" << result.output;
    // No QEMU of that run is left: its pid is gone, or is another program now (a QEMU
    // the kernel killed is gone once reaped).
    std::string left = CommandLineOf(qemu[0]);
    for (int i = 0; i < 100 && left.find(iso.string()) != std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      left = CommandLineOf(qemu[0]);
    }
    EXPECT_EQ(left.find(iso.string()), std::string::npos)
        << strsignal(c.signal) << ": QEMU " << qemu[0] << " still runs: " << left;
    if (left.find(iso.string()) != std::string::npos) ::kill(qemu[0], SIGKILL);
  }
}

// A stand-in QEMU on PATH that says what Debian's QEMU says without its display modules
// (the package qemu-system-gui): velmo-cli says so, once, and fails.
TEST_F(TestIsoCommandTest, AWindowWithoutDisplayModuleIsSaidPlainly) {
  const fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  struct Case {
    const char* what;
    std::string script;
  } cases[] = {
      {"no display named: VNC instead of a window",
       "echo 'qemu: module ui-ui-gtk not found, do you want to install qemu-system-gui package?' >&2\n"
       "echo 'qemu: module ui-ui-sdl not found, do you want to install qemu-system-gui package?' >&2\n"
       "echo 'VNC server running on 127.0.0.1:5900' >&2\n"
       "sleep 120\n"},
      {"a display named that is not there",
       "echo 'qemu: module ui-ui-gtk not found, do you want to install qemu-system-gui package?' >&2\n"
       "echo \"qemu-system-x86_64: Display 'gtk' is not available.\" >&2\nexit 1\n"},
  };
  for (const auto& c : cases) {
    WriteScript(bin, "qemu-system-x86_64", c.script);
    ScopedPath path(bin.string() + ":/usr/bin:/bin");
    ProcessResult r = RunVelmoCli(home.path(), {"test-iso", iso.string()}, LaunchMode::ReadMerged);
    EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.output;
    const size_t said = r.output.find(kQemuNoDisplay);
    EXPECT_NE(said, std::string::npos) << c.what << "\n" << r.output;
    EXPECT_EQ(r.output.find(kQemuNoDisplay, said + 1), std::string::npos) << c.what << " said twice\n" << r.output;
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << c.what << "\n" << r.output;
  }
}

}  // namespace
}  // namespace velmo
