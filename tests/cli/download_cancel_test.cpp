// Needs installed programs: wget xorriso python3
// Ctrl+C during "velmo-cli download" from a 127.0.0.1 server that sends slowly: wget is
// stopped (its partial file grows no more and no wget of the link is left), nothing is
// attached, the entry waits in the queue, the output says "Cancelled", exit code 130.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <fstream>

#include "app/context.h"
#include "downloads/download_fixture.h"
#include "support/program_folder.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The command lines of the running processes that name `text`.
std::vector<std::string> ProcessesNaming(const std::string& text) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string line(std::istreambuf_iterator<char>(in), {});
    for (char& c : line)
      if (c == '\0') c = ' ';
    if (line.find(text) != std::string::npos && line.find("velmo_cli") == std::string::npos) found.push_back(line);
  }
  return found;
}

TEST(DownloadCancel, CtrlCStopsWgetAndSaysCancelled) {
  TempDir dir;
  const fs::path home = dir.path() / "home", served = dir.path() / "served", iso_dir = home / "ISO";
  MakeProgramFolder(home);
  fs::create_directories(served);
  test::MakeIso(served / "slow.iso", 3 * 1024 * 1024, 11);
  // 48 pieces of 64 KiB, 200 ms apart: about ten seconds.
  test::LoopbackServer server(served, dir.path() / "server.log", 200);
  const std::string link = server.Url("slow/slow.iso");
  const fs::path plain = dir.path() / "QIX_AVR.xml";
  std::ofstream(plain) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<catalogue date=\"2026-12-01-10:00\">\n"
                       << "  <software ID=\"s-avr-SLW-0001-01\" name=\"Slow Rescue\" nameISO=\"slow.iso\" "
                          "version=\"1.0\" disp=\"ui\" supporto=\"w\">\n"
                       << "    <infos><info name=\"LinkDownload\">" << link << "</info></infos>\n"
                       << "    <regole><regola name=\"Uninstall\">slow</regola></regole>\n  </software>\n"
                       << "</catalogue>\n";
  EncipherInto(plain, home / "CFG" / "QIX_AVR.xml");
  {
    ScriptedUi ui;
    AppContext ctx(home, ui);
    ctx.settings.WriteString("Settings", "PingHost", "127.0.0.1");
    ctx.settings.WriteInt("Download", "wait_new", 0);
  }

  std::vector<std::string> argv = {(fs::path(VELMO_HOME_DIR) / "velmo-cli").string(),
                                   "--home",
                                   home.string(),
                                   "--yes",
                                   "download",
                                   "s-avr-SLW-0001-01"};
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.timeout_ms = 300000;
  std::atomic<pid_t> pid{0};
  bool sent = false;
  options.on_start = [&pid](pid_t started) { pid = started; };
  // The first progress line of the download: wget is running.
  options.on_line = [&](const std::string& line) {
    if (!sent && pid > 0 && line.rfind("[1] Slow Rescue", 0) == 0 && line.find('%') != std::string::npos) {
      sent = true;
      ::kill(pid, SIGINT);
    }
  };
  ProcessResult run = RunProcess(argv, options);
  // The daily log, for a failure's message.
  std::string log;
  for (const auto& file : fs::directory_iterator(home / "log")) {
    std::ifstream in(file.path());
    log += std::string(std::istreambuf_iterator<char>(in), {});
  }
  SCOPED_TRACE(log.substr(log.size() > 6000 ? log.size() - 6000 : 0));
  ASSERT_TRUE(sent) << run.output;
  EXPECT_EQ(run.exit_code, 130) << run.output;
  EXPECT_NE(run.output.find("Cancelled"), std::string::npos) << run.output;
  // The status bar's panels are no lines of their own ("[status 3] 0").
  EXPECT_EQ(run.output.find("[status"), std::string::npos) << run.output;

  // wget is gone: its partial file no longer grows and no process names the link.
  const fs::path partial = iso_dir / "slow.iso.temp";
  ASSERT_TRUE(fs::exists(partial)) << run.output;
  const auto size = fs::file_size(partial);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(fs::file_size(partial), size);
  EXPECT_LT(size, fs::file_size(served / "slow.iso"));
  EXPECT_EQ(ProcessesNaming(link), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(iso_dir / "slow.iso"));

  // The entry waits in the queue for the next start.
  ProcessResult list = RunProcess({argv[0], "--home", home.string(), "downloads", "list"}, [] {
    ProcessOptions o;
    o.mode = LaunchMode::ReadMerged;
    o.timeout_ms = 60000;
    return o;
  }());
  EXPECT_EQ(list.exit_code, 0) << list.output;
  EXPECT_NE(list.output.find("s-avr-SLW-0001-01"), std::string::npos) << list.output;
}

}  // namespace
}  // namespace velmo
