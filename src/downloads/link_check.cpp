/*
 * Checks download links with wget's spider mode instead of downloading them. RunSpider is shared
 * by both checks: it runs the spider with a log under the tools folder, waits for that log to
 * appear and be released, and turns the exit status and output into a failure text. LinkCheckJob
 * checks one entry on its own thread and returns the remote size through OnLinkChecked.
 * CatalogueLinkCheck walks whole categories, gathers good, broken and unknown-size names per
 * category into results, and writes verifica_link.txt. The walk goes on only while the check.txt
 * marker in the tools folder exists; RequestStop deletes it, and the loop stops before the next
 * link.
 */
#include "downloads/link_check.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "app/context.h"
#include "app/file_in_use.h"
#include "app/net_proxy.h"
#include "app/resource_string.h"
#include "app/tool_table.h"
#include "downloads/download_strings.h"
#include "downloads/wget_command.h"
#include "downloads/wget_output.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct SpiderRun {
  std::string log;      // empty when the log never appeared
  std::string failure;  // why wget failed (WgetFailure), empty when it did not
};

// Runs the spider and reads its log.
SpiderRun RunSpider(AppContext& ctx, const Tool& wget, const fs::path& log_file, const std::string& link, int tries,
                    int step_ms) {
  std::error_code ec;
  // The earlier log is removed first, so it cannot be read as this run's result.
  fs::remove(log_file, ec);
  WgetRun run = SpiderCommand(ctx, wget, log_file, link);
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.env = run.env;
  const ProcessResult result = RunProcess(run.argv, options);
  SpiderRun spider;
  // Waits at most tries × step_ms for the log: 30 × 200 = 6 s for LinkCheckJob and 40 × 75 = 3 s
  // for the catalogue check.
  for (int i = 0; i < tries && !fs::exists(log_file, ec); ++i) SleepMs(step_ms);
  if (fs::exists(log_file, ec)) {
    while (IsFileInUse(ctx, log_file)) SleepMs(50);
    spider.log = ReadAll(log_file);
  }
  const ProxyChoice proxy = ChooseProxy(ctx, link);
  spider.failure = WgetFailure(result.started ? result.exit_code : -1, spider.log + result.output, link,
                               proxy.address.empty() ? "" : ProxyHostPort(proxy.address));
  if (!spider.failure.empty()) ctx.log.WriteLog("Link check of " + link + " failed: " + spider.failure);
  return spider;
}

}  // namespace

// Drops dots, blanks and slashes: "Foo 1.2" gives "Foo12.txt", and a name made only of those
// characters gives "link.txt". Names that differ only in those characters share one log.
fs::path SpiderLogPath(const AppContext& ctx, const std::string& name) {
  std::string clean;
  for (char c : name)
    if (c != '.' && c != ' ' && c != '/' && c != '\\') clean += c;
  if (clean.empty()) clean = "link";
  return ctx.tools() / (clean + ".txt");
}

// 1048576 is 1024 × 1024, so 1 MiB or more counts as online. Size 0 also counts, while 1 to
// 1048575 bytes, and -1, do not.
bool LinkIsOnline(std::int64_t size) { return size == 0 || size >= 1048576; }

// ---- LinkCheckJob

LinkCheckJob::LinkCheckJob(AppContext& ctx, Software entry, bool always_ask)
    : CheckEntry(std::move(entry)), AlwaysAsk(always_ask), ctx_(ctx) {}

LinkCheckJob::~LinkCheckJob() {
  if (thread_.joinable()) thread_.join();
}

void LinkCheckJob::Start() {
  thread_ = std::thread([this] {
    Run();
    finished_ = true;
  });
}

void LinkCheckJob::Run() {
  const std::string& name = CheckEntry.Name;
  if (OnStatusPanel) OnStatusPanel(rscheckinginternet.Text());
  if (CheckEntry.LinkDownload.find(' ') != std::string::npos && OnMessage) OnMessage(rslinkspaces.Text());
  // Such a link ends the job without running wget and without calling OnLinkChecked.
  if (CheckEntry.LinkDownload.find("Parted%20Magic%20") != std::string::npos) return;
  ctx_.log.WriteLog("Verify if " + name + " is on-line VerLnk 26317");
  // -1 stays when wget is missing or no log appears.
  RemoteSize = -1;
  std::error_code ec;
  fs::create_directories(ctx_.tools(), ec);
  if (auto wget = EnsureTool(ctx_, "wget.exe")) {
    const fs::path log_file = SpiderLogPath(ctx_, name);
    SleepMs(100);
    const SpiderRun spider = RunSpider(ctx_, *wget, log_file, CheckEntry.LinkDownload, 30, 200);
    const std::string& text = spider.log;
    if (!text.empty()) {
      SpiderLog log = ReadSpiderLog(text);
      RemoteSize = log.RemoteSize;
      if (log.unknown_size) ctx_.log.WriteLog(name + ": The server return unknown size --> " + CheckEntry.LinkDownload);
      for (const std::string& address : log.following) {
        ctx_.log.WriteLog("found following link " + address);
        // Each following address replaces the link, so the last one is what OnLinkChecked
        // receives.
        CheckEntry.LinkDownload = address;
      }
      // The log is kept unless a positive size was read, so a failed check can still be inspected.
      if (RemoteSize > 0) fs::remove(log_file, ec);
    }
    if (RemoteSize < 0) Failure = spider.failure;
  }
  if (OnStatusPanel) OnStatusPanel("");
  ctx_.log.WriteLog("2 Size of file is " + std::to_string(RemoteSize));
  if (OnLinkChecked) OnLinkChecked(RemoteSize, CheckEntry, AlwaysAsk);
}

// ---- CatalogueLinkCheck

CatalogueLinkCheck::CatalogueLinkCheck(AppContext& ctx, std::vector<LinkCategory> categories)
    : ctx_(ctx), categories_(std::move(categories)) {}

CatalogueLinkCheck::~CatalogueLinkCheck() {
  if (thread_.joinable()) thread_.join();
}

void CatalogueLinkCheck::Start() {
  thread_ = std::thread([this] {
    Run();
    finished_ = true;
  });
}

fs::path CatalogueLinkCheck::ReportFile() const { return ctx_.program_folder / "verifica_link.txt"; }
fs::path CatalogueLinkCheck::Marker() const { return ctx_.tools() / "check.txt"; }

void CatalogueLinkCheck::RequestStop() {
  std::error_code ec;
  fs::remove(Marker(), ec);
}

void CatalogueLinkCheck::AppendReport(const std::string& line) {
  std::ofstream out(ReportFile(), std::ios::app | std::ios::binary);
  out << line << "\r\n";
}

int CatalogueLinkCheck::SpiderCheck(const std::string& link, const std::string& name, Result& result) {
  auto wget = EnsureTool(ctx_, "wget.exe");
  if (!wget) return -1;
  // Such a link gives 0 without running wget, and CheckOneLink then handles it as broken.
  if (link.find("Parted%20Magic%20") != std::string::npos) return 0;
  const fs::path log_file = SpiderLogPath(ctx_, name);
  const SpiderRun spider = RunSpider(ctx_, *wget, log_file, link, 40, 75);
  result.failure = spider.failure;
  const std::string& text = spider.log;
  if (text.empty()) return 0;
  SpiderLog log = ReadSpiderLog(text);
  if (log.unknown_size && log.RemoteSize <= 0) {
    AppendReport(name + ": The server return unknown file size --> " + link + " <-- it isn't an error due to VELMO");
    result.unknown_size.push_back(name);
  }
  std::error_code ec;
  // The result depends only on log.good; an unknown size is reported but does not decide the
  // result.
  if (log.good) fs::remove(log_file, ec);
  return log.good ? 1 : 0;
}

// A 0 is checked once more before the link counts as broken, and the failure text comes from the
// last try. A -1 (no wget) returns false, which ends the whole walk.
bool CatalogueLinkCheck::CheckOneLink(const Software& entry, Result& result) {
  int r = SpiderCheck(entry.LinkDownload, entry.Name, result);
  if (r == 0) r = SpiderCheck(entry.LinkDownload, entry.Name, result);
  if (r == 0) {
    if (OnStatusPanel) OnStatusPanel(" broken link --> " + entry.Name);
    const std::string line = entry.ID + " " + entry.Name + " broken link --> " + entry.LinkDownload;
    if (OnReportLine) {
      OnReportLine(line);
      if (!result.failure.empty()) OnReportLine("  " + result.failure);
      OnReportLine(" ");
    }
    AppendReport(line);
    if (!result.failure.empty()) AppendReport("  " + result.failure);
    result.broken.push_back(entry.Name);
  } else if (r == 1) {
    result.good.push_back(entry.Name);
  }
  return r != -1;
}

void CatalogueLinkCheck::Run() {
  std::error_code ec;
  fs::create_directories(ctx_.tools(), ec);
  { std::ofstream(Marker()) << "check\n"; }
  fs::remove(ReportFile(), ec);
  if (OnStatusPanel) OnStatusPanel(rswaitmoment.Text());
  AppendReport(rsreportbroken.Text());
  AppendReport(" ");
  if (OnReportLine) {
    OnReportLine(rscheckstatuslink.Text());
    OnReportLine("");
    OnReportLine(rsreportbroken.Text());
    OnReportLine("");
  }
  bool go_on = true;
  for (const LinkCategory& category : categories_) {
    if (!go_on) break;
    if (!category.entries) continue;
    // Only these two categories are skipped when empty; any other empty category still gets a
    // header and an empty result.
    if ((category.name == "Useful Softwares" || category.name == "Extra") && category.entries->empty()) continue;
    const int count = static_cast<int>(category.entries->size());
    const std::string header = category.name + " (" + std::to_string(count) + " ISOs)";
    if (fs::exists(Marker(), ec) && OnLabelType) OnLabelType(header);
    const std::string title = FormatRs(rschecklistof, "%s", {header}, "Check list of " + header, &ctx_.log);
    AppendReport(title);
    if (OnReportLine) OnReportLine(title);
    Result result;
    result.category = category.name;
    for (int i = 0; i < count; ++i) {
      // A stop keeps the partial result of this category, which is still pushed below.
      if (!fs::exists(Marker(), ec)) {
        stopped = true;
        break;
      }
      const Software& entry = (*category.entries)[static_cast<size_t>(i)];
      if (OnLabelNumber) OnLabelNumber(std::to_string(i + 1) + " / " + std::to_string(count) + " : " + entry.Name);
      // Entries without a link are skipped and are not counted as good or broken.
      if (entry.LinkDownload.empty()) continue;
      if (!CheckOneLink(entry, result)) {
        wget_missing = true;
        go_on = false;
        break;
      }
    }
    results.push_back(std::move(result));
    AppendReport(" ");
    if (OnReportLine) OnReportLine("");
    if (stopped) break;
  }
  if (OnReportLine)
    for (const char* line : {"", "Finish", "", "", "Check status of link in verifica_link.txt", ""}) OnReportLine(line);
  AppendReport(" ");
  if (OnStatusPanel) OnStatusPanel("");
  if (OnStateReady) OnStateReady(rsdlready.Text());
  // A marker still present means the walk ended on its own; when it is already gone, the check is
  // marked stopped even if the stop came after the last link.
  if (fs::exists(Marker(), ec)) {
    if (OnLabelType) OnLabelType(rsverifyfinish.Text());
    if (OnLabelNumber) OnLabelNumber(rscheckstatuslink.Text());
    fs::remove(Marker(), ec);
  } else {
    stopped = true;
  }
  if (OnEnd) OnEnd();
}

}  // namespace velmo
