#pragma once
// What velmo-cli shows while a build runs, in one of four forms:
//   a terminal  - one status area redrawn in place: the entry and "[ i/n ]", the step,
//                 a bar for the entry and one for the whole build, bytes, speed and time
//                 left; report lines and messages are printed above it;
//   a pipe      - plain lines: report lines as they come, a progress line when an entry
//                 starts and then at most every few seconds;
//   --json      - one JSON object per line on standard output: "start", "progress",
//                 "entry" (each entry's result), "report" and "end";
//   --quiet     - nothing but messages and, at the end, what failed.
// A tool's own output (7-Zip's banner and listing) goes to the log, and to the screen
// only with --verbose. The end is a summary: what was installed, what failed and why,
// the time taken, the output.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

#include "builder/build_meter.h"
#include "platform/interrupt_signals.h"

namespace velmo {
class BuildJob;
}

namespace velmo::cli {

enum class OutputForm { Terminal, Plain, Json, Quiet };

// The live status area of a terminal. Whatever prints while it is drawn clears it first
// (Clear) and draws it again after (Draw).
class StatusArea {
 public:
  explicit StatusArea(std::ostream& out) : out_(out) {}
  void Set(std::string head, std::string line);
  void Clear();
  void Draw();
  bool Drawn() const { return drawn_; }

 private:
  std::ostream& out_;
  std::string head_, line_;
  bool drawn_ = false;
};

// A text bar of `width` cells: "[#####.....]".
std::string TextBar(std::int64_t position, std::int64_t max, int width);
// "1:05" or "1:02:03".
std::string ClockText(std::int64_t seconds);
// A line as the screen shows it: the rule scripts of the tools archive write their paths
// with "\" ("ISO\isolinux\*.C32"), the screen with "/"; the files keep theirs.
std::string ForScreen(std::string text);
// The text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

// While it lives, SIGINT (Ctrl+C) and SIGTERM set `flag` instead of ending the program:
// a build then stops its tool and puts the target back (exit code 130).
class InterruptCancels {
 public:
  explicit InterruptCancels(std::atomic<bool>& flag);
  // From now on a signal sets `flag` (one that came before is carried over).
  void Redirect(std::atomic<bool>& flag) { signals_.Redirect(flag); }

 private:
  InterruptSignals signals_;
};

// Whether a signal came while an InterruptCancels lives.
bool InterruptReceived();

class BuildProgress {
 public:
  BuildProgress(OutputForm form, bool verbose, std::ostream& out, std::ostream& err);
  ~BuildProgress();
  // Binds the build's notifications (those ConnectToUi set are replaced or wrapped) and
  // writes the start. `output` is the image file or the stick.
  void Attach(BuildJob& th, const std::string& command, const std::string& output);
  // The summary (or the "end" event) after the build with its exit code.
  void Finish(const BuildJob& th, int exit_code);

  static OutputForm FormFor(bool json, bool quiet);
  StatusArea* Area() { return form_ == OutputForm::Terminal ? &area_ : nullptr; }

 private:
  void Report(const std::string& line);
  void Step(const std::string& text);
  void Update(const BuildJob& th, bool force);
  void EntryResults(const BuildJob& th);
  std::string ProgressLine(const BuildJob& th);
  int Width() const;

  OutputForm form_;
  bool verbose_;
  std::ostream& out_;
  std::ostream& err_;
  StatusArea area_;
  std::string output_;
  std::string step_;
  int index_ = 0, count_ = 0;
  std::string entry_;
  std::int64_t bar_pos_[2] = {0, 0};
  std::int64_t bar_max_[2] = {100, 100};
  size_t outcomes_seen_ = 0;
  using Clock = std::chrono::steady_clock;
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_shown_{};
  // The bytes written over the last seconds, for the speed and the time left.
  TransferRate rate_;
};

}  // namespace velmo::cli
