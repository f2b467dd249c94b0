/*
 * Shows a build job's progress on the command line in one of four forms: JSON event lines, quiet,
 * a redrawn two-line terminal area, or plain lines. Attach installs callbacks on the job's notify.
 * These feed Step with the current step text, Update with throttled progress lines, Report with
 * report lines and EntryResults with each finished entry. Finish prints what is still pending and
 * the end event or summary. StatusArea keeps the terminal's two status lines and erases them with
 * ANSI escapes before any other output is written, so report lines appear above it.
 */
#include "cli/build_progress.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/format.h"
#include "app/ui_port.h"
#include "builder/build_job.h"
#include "platform/terminal.h"

namespace velmo::cli {

namespace {

// Minimum time between two progress outputs for each form. A forced Update ignores it.
constexpr auto kTerminalPause = std::chrono::milliseconds(200);
constexpr auto kPlainPause = std::chrono::seconds(5);
constexpr auto kJsonPause = std::chrono::seconds(1);

// For example, 30 of 120 gives 25. A max of zero or less gives 0, and the result is clamped to
// 0..100.
int Percent(std::int64_t position, std::int64_t max) {
  if (max <= 0) return 0;
  return static_cast<int>(std::clamp<std::int64_t>(position * 100 / max, 0, 100));
}

// Cuts `text` to `width` characters, counting UTF-8 sequences as one.
std::string Fit(const std::string& text, int width) {
  std::string out;
  int cells = 0;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80) {
      if (cells == width) break;
      ++cells;
    }
    out += ch;
  }
  return out;
}

// Removes leading spaces and dots, for example "... Copying" becomes "Copying".
std::string Stripped(std::string text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '.')) text.erase(0, 1);
  return text;
}

}  // namespace

// Position 3 of 4 with width 12 gives 9 '#' and 3 '.'. A max of zero or less gives an all-dot bar.
std::string TextBar(std::int64_t position, std::int64_t max, int width) {
  int filled = max > 0 ? static_cast<int>(std::clamp<std::int64_t>(position * width / max, 0, width)) : 0;
  return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') +
         "]";
}

// 3725 seconds gives "1:02:05", 125 gives "2:05", and a negative value gives "0:00".
std::string ClockText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return text;
}

// Backslashes become slashes for the screen; Report leaves the JSON text as it was.
std::string ForScreen(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string JsonString(const std::string& text) {
  // Bytes that are not UTF-8 (a file name, a tool's line) become U+FFFD instead of
  // making the event unreadable.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Only stores the text; it appears at the next Draw.
void StatusArea::Set(std::string head, std::string line) {
  head_ = std::move(head);
  line_ = std::move(line);
}

void StatusArea::Clear() {
  if (!drawn_) return;
  // Two lines: the cursor is at the end of the second.
  out_ << "\r\033[K\033[1A\r\033[K" << std::flush;
  drawn_ = false;
}

void StatusArea::Draw() {
  Clear();
  // No newline after the second line, so the cursor stays on it for the next Clear.
  out_ << head_ << "\n" << line_ << std::flush;
  drawn_ = true;
}

BuildProgress::BuildProgress(OutputForm form, bool verbose, std::ostream& out, std::ostream& err)
    : form_(form), verbose_(verbose), out_(out), err_(err), area_(out) {}

// Erases the status area so it does not remain under later output.
BuildProgress::~BuildProgress() { area_.Clear(); }

// --json takes precedence over --quiet. Otherwise the form depends on whether standard output is a
// terminal.
OutputForm BuildProgress::FormFor(bool json, bool quiet) {
  if (json) return OutputForm::Json;
  if (quiet) return OutputForm::Quiet;
  return StandardOutputIsTerminal() ? OutputForm::Terminal : OutputForm::Plain;
}

int BuildProgress::Width() const {
  const int columns = StandardOutputColumns();
  // One column is kept free so a full line does not reach the terminal's last column. 20 columns
  // or fewer fall back to 79.
  return columns > 20 ? columns - 1 : 79;
}

void BuildProgress::Report(const std::string& report_line) {
  const std::string line = form_ == OutputForm::Json ? report_line : ForScreen(report_line);
  switch (form_) {
    case OutputForm::Quiet:
      return;
    case OutputForm::Json:
      out_ << "{\"event\":\"report\",\"text\":" << JsonString(line) << "}" << std::endl;
      return;
    case OutputForm::Terminal: {
      // The area is erased, the line written where it stood, and the area redrawn below only if it
      // had been shown.
      bool drawn = area_.Drawn();
      area_.Clear();
      // A ruler as wide as the terminal, not wrapped over two lines.
      bool ruler = line.size() > 20 && line.find_first_not_of('-') == std::string::npos;
      out_ << (ruler ? std::string(static_cast<size_t>(std::min<int>(Width(), static_cast<int>(line.size()))), '-')
                     : line)
           << "\n";
      if (drawn) area_.Draw();
      out_ << std::flush;
      return;
    }
    case OutputForm::Plain:
      out_ << line << std::endl;
      return;
  }
}

void BuildProgress::Step(const std::string& text) {
  std::string step = ForScreen(Stripped(text));
  if (!step.empty()) step_ = step;
}

// Each call feeds the rate with the written bytes. The remaining time uses TotalBytes minus the
// bytes shown, and is added only while a speed is known, an estimate exists and the total has not
// been reached. The final figure is the time since Attach.
std::string BuildProgress::ProgressLine(const BuildJob& th) {
  const auto now = Clock::now();
  rate_.Add(now, th.progress.WrittenBytes);
  const std::int64_t bytes = th.BuildBytesShown();
  const std::int64_t speed = rate_.BytesPerSecond().value_or(0);
  const auto left = rate_.SecondsLeft(th.progress.TotalBytes - bytes);
  std::string line =
      "entry " + TextBar(bar_pos_[0], bar_max_[0], 12) + " " + std::to_string(Percent(bar_pos_[0], bar_max_[0])) +
      "%  all " + TextBar(bar_pos_[1], bar_max_[1], 12) + " " + std::to_string(Percent(bar_pos_[1], bar_max_[1])) + "%";
  if (th.progress.TotalBytes > 0) line += "  " + FormatSize(bytes) + " / " + FormatSize(th.progress.TotalBytes);
  if (speed > 0) {
    line += "  " + FormatSize(speed) + "/s";
    if (left && bytes < th.progress.TotalBytes) line += "  " + ClockText(*left) + " left";
  }
  line += "  " + ClockText(std::chrono::duration_cast<std::chrono::seconds>(now - started_).count());
  return line;
}

void BuildProgress::Update(const BuildJob& th, bool force) {
  EntryResults(th);
  const auto now = Clock::now();
  auto pause = form_ == OutputForm::Terminal ? std::chrono::duration_cast<Clock::duration>(kTerminalPause)
               : form_ == OutputForm::Json   ? std::chrono::duration_cast<Clock::duration>(kJsonPause)
                                             : std::chrono::duration_cast<Clock::duration>(kPlainPause);
  // Quiet returns here, after EntryResults has still counted the outcomes. last_shown_ advances
  // only when something is shown.
  if (form_ == OutputForm::Quiet || (!force && now - last_shown_ < pause)) return;
  last_shown_ = now;
  // The "[ i/n ] entry" prefix appears only after the first entry has started.
  std::string where = count_ > 0 ? "[ " + std::to_string(index_) + "/" + std::to_string(count_) + " ] " + entry_ : "";
  switch (form_) {
    case OutputForm::Terminal: {
      int width = Width();
      std::string head = where.empty() ? step_ : where + (step_.empty() ? "" : "  " + step_);
      area_.Set(Fit(head, width), Fit(ProgressLine(th), width));
      area_.Draw();
      break;
    }
    case OutputForm::Plain:
      out_ << (where.empty() ? std::string() : where + ": ") << ProgressLine(th) << std::endl;
      break;
    case OutputForm::Json: {
      // Computes the same figures as ProgressLine without building the text line; seconds_left is
      // null when no estimate exists.
      rate_.Add(now, th.progress.WrittenBytes);
      const std::int64_t bytes = th.BuildBytesShown();
      const auto left = rate_.SecondsLeft(th.progress.TotalBytes - bytes);
      out_ << "{\"event\":\"progress\",\"index\":" << index_ << ",\"count\":" << count_
           << ",\"entry\":" << JsonString(entry_) << ",\"step\":" << JsonString(step_)
           << ",\"entry_percent\":" << Percent(bar_pos_[0], bar_max_[0])
           << ",\"build_percent\":" << Percent(bar_pos_[1], bar_max_[1]) << ",\"bytes_done\":" << bytes
           << ",\"bytes_total\":" << th.progress.TotalBytes
           << ",\"bytes_per_second\":" << rate_.BytesPerSecond().value_or(0)
           << ",\"seconds_left\":" << (left ? std::to_string(*left) : std::string("null")) << "}" << std::endl;
      break;
    }
    case OutputForm::Quiet:
      break;
  }
}

void BuildProgress::EntryResults(const BuildJob& th) {
  // outcomes_seen_ ensures each outcome is printed once, whichever of Update, OnReport or Finish
  // reaches it first. The text forms show only the first reason.
  for (; outcomes_seen_ < th.outcome.Entries.size(); ++outcomes_seen_) {
    const EntryOutcome& o = th.outcome.Entries[outcomes_seen_];
    const char* result = o.result == EntryResult::Installed        ? "installed"
                         : o.result == EntryResult::AlreadyPresent ? "already-present"
                                                                   : "failed";
    if (form_ == OutputForm::Json) {
      out_ << "{\"event\":\"entry\",\"id\":" << JsonString(o.id) << ",\"name\":" << JsonString(o.name)
           << ",\"result\":\"" << result << "\",\"reasons\":[";
      for (size_t i = 0; i < o.reasons.size(); ++i) out_ << (i ? "," : "") << JsonString(o.reasons[i]);
      out_ << "]}" << std::endl;
    } else if (form_ != OutputForm::Quiet) {
      std::string text = o.name + ": " + result;
      if (!o.reasons.empty()) text += " (" + o.reasons.front() + ")";
      Report(text);
    }
  }
}

void BuildProgress::Attach(BuildJob& th, const std::string& command, const std::string& output) {
  output_ = output;
  started_ = Clock::now();
  th.notify.OnStatus = [this](const BuildJob& t) {
    Step(t.progress.StatusText);
    Update(t, false);
  };
  th.notify.OnPanel = [this](const BuildJob& t) {
    if (t.progress.StatusPanel == kPanelDownloads) {
      // An entry starts ("i/n" on the panel): the counter is the build's own, over every
      // entry (the Extra entries and the useful software too).
      if (t.progress.EntryIndex != index_ && t.progress.EntryIndex > 0) {
        index_ = t.progress.EntryIndex;
        count_ = t.progress.EntryCount;
        entry_ = t.progress.EntryName;
        step_.clear();  // the step of the boot files or the entry before is over
        bar_pos_[0] = 0;
        bar_max_[0] = 100;
        Update(t, true);
      }
      return;
    }
    if (t.progress.StatusPanel == kPanelActivity) Step(t.progress.StatusText);
    Update(t, false);
  };
  th.notify.OnReport = [this](const BuildJob& t) {
    Report(t.progress.StatusText);
    EntryResults(t);
  };
  th.notify.OnToolOutput = [this](const BuildJob& t) {
    if (verbose_) Report(t.progress.StatusText);
  };
  // Makes the callback for one bar value: index 0 is the entry bar and index 1 the whole build.
  auto bar = [this](int index, bool is_max) {
    return [this, index, is_max](const BuildJob& t) {
      (is_max ? bar_max_ : bar_pos_)[index] = t.progress.ProgressValue;
      rate_.Add(Clock::now(), t.progress.WrittenBytes);
      // Bar 2's maximum changes only with a position right after it: shown together.
      if (index == 1 && is_max) return;
      // The whole build full is its end: always shown.
      const bool full = index == 1 && bar_max_[1] > 0 && bar_pos_[1] >= bar_max_[1];
      Update(t, full);
    };
  };
  th.notify.OnBar1Position = bar(0, false);
  th.notify.OnBar1Max = bar(0, true);
  th.notify.OnBar2Position = bar(1, false);
  th.notify.OnBar2Max = bar(1, true);
  // Space-used notifications produce no output here.
  th.notify.OnSpaceUsed = {};
  // The count printed at the start is the sum of the three lists.
  const size_t entries = th.lists.Main.size() + th.lists.Useful.size() + th.lists.Extra.size();
  if (form_ == OutputForm::Json) {
    out_ << "{\"event\":\"start\",\"command\":" << JsonString(command) << ",\"entries\":" << entries
         << ",\"output\":" << JsonString(output) << "}" << std::endl;
  } else if (form_ != OutputForm::Quiet) {
    out_ << command << ": " << entries << (entries == 1 ? " entry" : " entries") << " -> " << output << std::endl;
  }
}

// Prints the results not yet shown and erases the status area before the end event or summary.
void BuildProgress::Finish(const BuildJob& th, int exit_code) {
  EntryResults(th);
  area_.Clear();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
  const char* result = th.outcome.EndedCancelled ? "cancelled"
                       : th.outcome.Succeeded    ? "done"
                       : th.outcome.MediumDone   ? "done-with-failed-entries"
                                                 : "failed";
  if (form_ == OutputForm::Json) {
    out_ << "{\"event\":\"end\",\"result\":\"" << result << "\",\"exit_code\":" << exit_code
         << ",\"seconds\":" << seconds << ",\"output\":" << JsonString(output_)
         << ",\"failure\":" << JsonString(th.outcome.Failure) << "}" << std::endl;
    return;
  }
  // Quiet writes to the error stream, and only the failures.
  std::ostream& to = form_ == OutputForm::Quiet ? err_ : out_;
  std::vector<const EntryOutcome*> installed, present, failed;
  // Sorts the outcomes into the three groups, keeping their order.
  for (const auto& o : th.outcome.Entries)
    (o.result == EntryResult::Installed        ? installed
     : o.result == EntryResult::AlreadyPresent ? present
                                               : failed)
        .push_back(&o);
  if (form_ == OutputForm::Quiet) {
    // Only what went wrong.
    if (!th.outcome.Failure.empty()) to << "Build failed: " << th.outcome.Failure << "\n";
    for (const auto* o : failed)
      to << o->name << " was not installed: " << (o->reasons.empty() ? "" : o->reasons.front()) << "\n";
    to << std::flush;
    return;
  }
  to << "\nSummary\n";
  for (const auto* o : installed) to << "  installed:       " << o->name << "\n";
  for (const auto* o : present) to << "  already present: " << o->name << "\n";
  for (const auto* o : failed)
    to << "  failed:          " << o->name << ": " << (o->reasons.empty() ? "" : o->reasons.front()) << "\n";
  // Checked in this order: cancelled, a failure text, success, then a medium made with failed
  // entries.
  if (th.outcome.EndedCancelled)
    to << "  result:          Cancelled: the target was put back as it was\n";
  else if (!th.outcome.Failure.empty())
    to << "  result:          Build failed: " << th.outcome.Failure << "\n";
  else if (th.outcome.Succeeded)
    to << "  result:          done\n";
  else if (th.outcome.MediumDone)
    to << "  result:          made, with failed entries (rolled back)\n";
  else
    to << "  result:          not made\n";
  to << "  time:            " << ClockText(seconds) << "\n";
  to << "  output:          " << output_ << "\n";
  to << "  exit code:       " << exit_code << std::endl;
}

namespace {
// Text passed to InterruptSignals by InterruptCancels below.
constexpr char kCancellingNotice[] = "\nCancelling: the running tool is stopped and the target put back ...\n";
}  // namespace

// A read the signal comes through fails rather than goes on: a question waiting for an
// answer on the terminal ends.
InterruptCancels::InterruptCancels(std::atomic<bool>& flag)
    : signals_(kCancellingNotice, &flag, InterruptSignals::Calls::Fail) {}

bool InterruptReceived() { return InterruptSignals::Received(); }

}  // namespace velmo::cli
