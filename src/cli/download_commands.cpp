// velmo-cli download ID...                  queue the entries' downloads and run the queue
// velmo-cli downloads list|start|pause|clear|save FILE|load FILE
// velmo-cli test-link ID                    "Test link"
// velmo-cli verify-links                    "Verify all link" (report in verifica_link.txt)
//
// Downloads run only while a velmo-cli download / downloads start runs: "downloads pause"
// (or Ctrl-C) pauses them, leaving the partial files and the queue for the next start.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "cli/cli.h"
#include "downloads/download_queue.h"
#include "downloads/download_strings.h"
#include "downloads/link_check.h"
#include "platform/terminal.h"
#include "shell/session.h"

namespace velmo::cli {
namespace {

namespace fs = std::filesystem;

// Runs the download queue from the command line and checks catalogue download links. A QueueRun
// pairs a LoopDispatcher with a DownloadQueue that the subcommands load from the queue file.
// RunQueue starts the downloads, and Wait pumps the dispatcher, refreshes ProgressPrinter and
// pauses the queue on a signal or on the marker file that "downloads pause" writes from another
// process. The option values live in statics because the subcommand callbacks run after Register
// returns. This flag is set by the signal handler and read by the pump loops, and no code here
// sets it back to 0.
volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

// The request of "downloads pause" to the velmo-cli that runs the queue.
fs::path PauseMarker(const Session& s) { return s.ctx.cfg() / "pause_downloads"; }

// Per-slot progress: redrawn in place on a terminal, plain lines otherwise.
class ProgressPrinter {
 public:
  explicit ProgressPrinter(const DownloadQueue& queue) : queue_(queue), tty_(StandardOutputIsTerminal()) {}

  // On a terminal the rows are redrawn in place, at most once every 250 ms. Otherwise a slot's
  // line is printed only when its file changes or its progress reaches a new 10% step.
  void Update() {
    if (tty_) {
      const auto now = std::chrono::steady_clock::now();
      // Calls that come within 250 ms of the last redraw draw nothing.
      if (now - last_ < std::chrono::milliseconds(250)) return;
      last_ = now;
      // ESC[nA moves the cursor up n lines, so the new block overwrites the rows drawn last time.
      if (drawn_) std::cout << "\033[" << drawn_ << "A";
      drawn_ = 0;
      for (int slot = 0; slot < kMaxSlots; ++slot) {
        const SlotRow& row = queue_.Slots[static_cast<size_t>(slot)];
        // Empty slots at or beyond NumDL are skipped. Empty slots below NumDL are shown as "[n]
        // -", so there is one row per slot in use.
        if (row.name.empty() && slot >= queue_.NumDL) continue;
        std::cout << "\r\033[K" << Line(slot, row) << "\n";
        ++drawn_;
      }
      std::cout.flush();
      return;
    }
    for (int slot = 0; slot < kMaxSlots; ++slot) {
      const SlotRow& row = queue_.Slots[static_cast<size_t>(slot)];
      auto& shown = shown_[static_cast<size_t>(slot)];
      // Setting the step to -1, which no real step can equal, makes the next file in this slot
      // print even if it has the same name as the last one.
      if (row.name.empty()) {
        shown = {"", -1};
        continue;
      }
      // This is the integer tenth of the percentage. For example, 37% and 39% both give step 3 and
      // print once, and 40% gives step 4 and prints again.
      const int step = row.position / 10;
      if (row.name == shown.first && step == shown.second) continue;
      shown = {row.name, step};
      // Flushed: a script reading the pipe sees each line when it happens.
      std::cout << Line(slot, row) << std::endl;
    }
  }
  // Forget the drawn rows (after other lines were printed).
  void Detach() { drawn_ = 0; }

 private:
  // Slots are numbered from 1. A busy slot reads "[n] name  pct%  size  speed  time".
  static std::string Line(int slot, const SlotRow& row) {
    if (row.name.empty()) return "[" + std::to_string(slot + 1) + "] -";
    return "[" + std::to_string(slot + 1) + "] " + row.name + "  " + std::to_string(row.position) + "%  " + row.size +
           "  " + row.speed + "  " + row.time;
  }
  // This is a borrowed reference, so the queue must outlive the printer, as it does inside
  // RunQueue.
  const DownloadQueue& queue_;
  bool tty_;
  // The number of rows written by the last redraw, which is how far the next redraw moves the
  // cursor up.
  int drawn_ = 0;
  std::chrono::steady_clock::time_point last_{};
  // Holds the last printed name and 10% step for each slot. It is used only when output is not a
  // terminal.
  std::array<std::pair<std::string, int>, kMaxSlots> shown_{};
};

// The members are declared in the order session, dispatcher, queue, so the dispatcher is already
// built when the queue's constructor receives it.
struct QueueRun {
  explicit QueueRun(Session& s) : session(s), queue(s.ctx, s.lists, dispatcher) {
    // A link the queue asks to open is only printed, as "Open <link>".
    queue.open_link = [](const std::string& link) { std::cout << "Open " << link << "\n"; };
  }
  // Pumps until nothing runs; "downloads pause" or Ctrl-C pause the queue. Returns
  // false when it was paused.
  bool Wait(ProgressPrinter* printer) {
    // These handlers stay in place only for the duration of the loop. Both are set back to SIG_DFL
    // before returning.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    bool paused = false;
    std::error_code ec;
    // The loop ends only when the queue is idle and no download is active. Each pass pumps the
    // dispatcher once and refreshes the printer if there is one.
    while (!(queue.Idle() && !queue.DownloadsActive)) {
      dispatcher.Pump(100);
      if (printer) printer->Update();
      // Checked only until the first pause; after that the loop keeps pumping until the queue
      // settles. The marker is removed so that it cannot pause a later run.
      if (!paused && (interrupted || fs::exists(PauseMarker(session), ec))) {
        fs::remove(PauseMarker(session), ec);
        // Calling StartDownloads while downloads are active is what pauses them here.
        if (queue.DownloadsActive) queue.StartDownloads();
        paused = true;
      }
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return !paused;
  }
  Session& session;
  LoopDispatcher dispatcher;
  DownloadQueue queue;
};

// FindAnywhere searches every list. The error is printed here, so callers only need to return
// kFailed.
Software* FindEntry(Session& session, const std::string& id) {
  Software* entry = session.lists.FindAnywhere(id);
  if (!entry) std::cerr << "velmo-cli: no catalogue entry with ID " << id << "\n";
  return entry;
}

int RunQueue(QueueRun& run) {
  std::error_code ec;
  // A marker left by an earlier "downloads pause" is dropped first, otherwise this run would pause
  // as soon as the loop starts.
  fs::remove(PauseMarker(run.session), ec);
  if (run.queue.ListDownload.empty()) {
    std::cout << "Nothing to download\n";
    return kDone;
  }
  run.queue.StartDownloads();
  // If StartDownloads did not make any download active, the run fails without waiting.
  if (!run.queue.DownloadsActive) return kFailed;
  ProgressPrinter printer(run.queue);
  const bool finished = run.Wait(&printer);
  // The counter is printed whether the run finished or was paused.
  std::cout << "Downloads done: " << run.queue.CounterText() << "\n";
  if (!finished) {
    // Ctrl+C or SIGTERM: wget's process group has been stopped; its partial file stays
    // for "downloads start" to go on from.
    if (interrupted) std::cout << rsdownloadscancelled.Text() << "\n";
    // The entries stay queued so that a later "downloads start" can pick them up again.
    std::cout << "Paused; " << run.queue.ListDownload.size() << " entries wait in the queue\n";
    return kCancelled;
  }
  return kDone;
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  // These are static because the callbacks read them after Register has returned and parsing has
  // filled them.
  static std::vector<std::string> ids;
  static std::string file;

  auto* download = app.add_subcommand("download", "queue the downloads of catalogue entries and run the queue");
  download->add_option("ID", ids)->required();
  RunInSession(download, globals, run, [](Session& session) -> int {
    QueueRun q(session);
    // The saved queue is loaded first, so an ID that is already queued is skipped rather than
    // requested again.
    q.queue.LoadQueueFile(q.queue.DList());
    for (const auto& id : ids) {
      Software* entry = FindEntry(session, id);
      if (!entry) return kFailed;
      const bool queued = std::any_of(q.queue.ListDownload.begin(), q.queue.ListDownload.end(),
                                      [&](const QueueRow& row) { return row.entry.ID == id; });
      if (queued) continue;
      if (entry->LinkDownload.empty()) {
        std::cerr << "velmo-cli: " << id << " has no download link\n";
        return kFailed;
      }
      q.queue.RequestDownload(*entry, false);
      // Pumps until the queue is idle again before the next ID is requested. No progress is
      // printed during this wait.
      q.Wait(nullptr);
    }
    int rc = RunQueue(q);
    // A paused or failed run returns its code without checking the images.
    if (rc != kDone) return rc;
    // Every requested ID must have an image afterwards. All missing ones are reported, and any one
    // of them makes the command fail.
    for (const auto& id : ids) {
      Software* entry = session.lists.FindAnywhere(id);
      if (!entry || !entry->HasImage()) {
        std::cerr << "velmo-cli: " << id << " was not downloaded\n";
        rc = kFailed;
      }
    }
    return rc;
  });

  auto* downloads = app.add_subcommand("downloads", "the download queue (CFG/d_list.xml)");
  downloads->require_subcommand(1);
  auto* list = downloads->add_subcommand("list", "show the queued entries");
  RunInSession(list, globals, run, [](Session& session) -> int {
    QueueRun q(session);
    q.queue.LoadQueueFile(q.queue.DList());
    std::cout << "ID\tname\tsize\tversion\tlink\n";
    for (const QueueRow& row : q.queue.ListDownload)
      std::cout << row.entry.ID << "\t" << row.entry.Name << "\t" << row.SizeText << "\t" << row.entry.Version << "\t"
                << row.entry.LinkDownload << "\n";
    return kDone;
  });
  auto* start = downloads->add_subcommand("start", "run the queue until it is empty (Ctrl-C pauses)");
  RunInSession(start, globals, run, [](Session& session) -> int {
    QueueRun q(session);
    q.queue.LoadQueueFile(q.queue.DList());
    return RunQueue(q);
  });
  auto* pause = downloads->add_subcommand("pause", "pause the queue run by another velmo-cli");
  // pause opens no session. It only writes the marker that the Wait loop of the running velmo-cli
  // polls.
  pause->callback([&globals, &run] {
    run = [&globals]() -> int {
      const fs::path marker = globals.Layout().catalogue / "pause_downloads";
      std::ofstream(marker) << "pause\n";
      // Success is judged by whether the marker can be reopened in append mode.
      return std::ofstream(marker, std::ios::app) ? kDone : kFailed;
    };
  });
  auto* clear = downloads->add_subcommand("clear", "empty the queue and delete d_list.xml");
  RunInSession(clear, globals, run, [](Session& session) -> int {
    QueueRun q(session);
    q.queue.ClearQueue();
    return kDone;
  });
  auto* save = downloads->add_subcommand("save", "save the queue as a download list");
  save->add_option("FILE", file)->required();
  RunInSession(save, globals, run, [](Session& session) -> int {
    QueueRun q(session);
    q.queue.LoadQueueFile(q.queue.DList());
    const fs::path target = fs::absolute(file);
    std::error_code ec;
    // Any file already at the target is removed before the queue is saved there.
    fs::remove(target, ec);
    session.ctx.log.WriteLog("Save download list in " + target.string());
    return q.queue.SaveQueueFile(target) ? kDone : kFailed;
  });
  auto* load = downloads->add_subcommand("load", "replace the queue with a saved download list");
  load->add_option("FILE", file)->required();
  RunInSession(load, globals, run, [](Session& session) -> int {
    const fs::path source = fs::absolute(file);
    // The path is checked before any queue is built, so a bad path leaves nothing loaded.
    if (!fs::is_regular_file(source)) {
      std::cerr << "velmo-cli: " << source.string() << " is not a file\n";
      return kFailed;
    }
    QueueRun q(session);
    q.queue.LoadList(source);
    std::cout << q.queue.ListDownload.size() << " entries queued\n";
    return kDone;
  });

  static std::string link_id;
  auto* test = app.add_subcommand("test-link", "check the download link of one entry");
  test->add_option("ID", link_id)->required();
  RunInSession(test, globals, run, [](Session& session) -> int {
    Software* entry = FindEntry(session, link_id);
    if (!entry) return kFailed;
    if (entry->LinkDownload.empty()) {
      std::cerr << "velmo-cli: " << link_id << " has no download link\n";
      return kFailed;
    }
    // The QueueRun exists only so that the result can be passed to the queue through
    // LinkTestResult.
    QueueRun q(session);
    // Stays -1 unless OnLinkChecked reports a size. The exit code is taken from whatever value it
    // holds when Run returns.
    std::int64_t size = -1;
    LinkCheckJob check(session.ctx, *entry, false);
    check.OnMessage = [](const std::string& text) { std::cerr << text << "\n"; };
    check.OnLinkChecked = [&](std::int64_t s, const Software& checked, bool) {
      size = s;
      q.queue.LinkTestResult(s, checked, check.Failure);
    };
    check.Run();
    return LinkIsOnline(size) ? kDone : kFailed;
  });

  auto* verify = app.add_subcommand("verify-links", "check every download link; report in verifica_link.txt");
  RunInSession(verify, globals, run, [](Session& session) -> int {
    auto& l = session.lists;
    // Five lists, each paired with the label it carries in the report.
    CatalogueLinkCheck check(session.ctx, {{"Antivirus", &l.antivirus},
                                           {"Utility", &l.utility},
                                           {"Linux", &l.linux},
                                           {"Useful Softwares", &l.useful},
                                           {"Extra", &l.extra}});
    check.OnLabelType = [](const std::string& text) { std::cout << text << "\n"; };
    check.OnLabelNumber = [](const std::string& text) { std::cout << "  " << text << "\n"; };
    check.OnReportLine = [](const std::string& text) {
      // Only lines that mention a broken link are echoed to standard output.
      if (text.find("broken link") != std::string::npos) std::cout << "  " << text << "\n";
    };
    // Only SIGINT is caught here. Every 100 ms the loop checks the flag and asks the check to
    // stop.
    std::signal(SIGINT, OnInterrupt);
    check.Start();
    while (!check.Finished()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (interrupted) check.RequestStop();
    }
    std::signal(SIGINT, SIG_DFL);
    size_t broken = 0, unknown = 0, good = 0;
    for (const auto& r : check.results) {
      broken += r.broken.size();
      unknown += r.unknown_size.size();
      good += r.good.size();
    }
    std::cout << "good " << good << ", unknown size " << unknown << ", broken " << broken << "; report in "
              << check.ReportFile().string() << "\n";
    if (check.wget_missing) return kFailed;
    // A missing wget is tested first, so it yields kFailed even when the check was also stopped. A
    // stopped check returns 130.
    if (check.stopped) return 130;
    return broken == 0 ? kDone : kFailed;
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
