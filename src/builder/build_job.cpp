/*
 * Records how a build went and reports its progress to whatever handlers are bound. Failures go
 * into two places: entry.Failures collects the reasons of the entry being installed, and
 * outcome.Failure keeps only the first reason the whole build failed. Each Notify method stores
 * its value in progress and then raises the matching handler, which reads that value back from the
 * job. The share methods (BeginShare, ShareWritten, EndShare, EndShareWritten, BeginEntry) keep
 * the byte counts, and every change goes through NotifyBuildBytes to bar 2. ConnectToUi binds the
 * handlers to a UiPort.
 */
#include "builder/build_job.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/context.h"
#include "app/ui_port.h"
#include "builder/build_strings.h"
#include "builder/rule_text.h"

namespace velmo {

namespace {

// The highest position of a bar of `max` that still reads below 100 % when its
// percentage is rounded (as the window's caption does): under 99.5 %.
std::int64_t HeldBelowFull(std::int64_t max) { return std::max<std::int64_t>(0, (max * 199 + 199) / 200 - 1); }

}  // namespace

// Trimmed and lowercased first, so " FAT32 " and "Fat32" both match.
bool BuildJob::TargetIsFat32() const { return LowerAscii(Trim(target.FileSystem)) == "fat32"; }

// Reasons are appended, so the first reason stays at the front, and each one is logged as it
// comes.
void BuildJob::FailEntry(const std::string& reason) {
  entry.Failures.push_back(reason);
  ctx.log.WriteLog("Entry failed: " + reason);
}

// The log gets every reason passed in, even when outcome.Failure already holds an earlier one and
// this reason is not stored.
void BuildJob::FailBuild(const std::string& reason) {
  // What a cancelled build runs into (a tool stopped halfway) is no reason of its own.
  if (outcome.Failure.empty()) outcome.Failure = Cancelled() ? rscancelled.Text() : reason;
  ctx.log.WriteCriticalLog("Build failed: " + reason);
}

// Both conditions are needed: a build can fail as a whole while no entry failed.
bool BuildJob::AllEntriesDone() const { return outcome.Failure.empty() && FailedEntries().empty(); }

// The pointers point into outcome.Entries and stay valid only while that vector is not resized.
std::vector<const EntryOutcome*> BuildJob::FailedEntries() const {
  std::vector<const EntryOutcome*> failed;
  for (const auto& entry_outcome : outcome.Entries)
    if (entry_outcome.result == EntryResult::Failed) failed.push_back(&entry_outcome);
  return failed;
}

// The build's own failure comes first, then each failed entry in build order.
std::vector<std::string> BuildJob::FailureLines() const {
  std::vector<std::string> lines;
  if (!outcome.Failure.empty())
    lines.push_back(FormatRs(rsbuildfailed, "%s", {outcome.Failure}, "Build failed: " + outcome.Failure, &ctx.log));
  for (const EntryOutcome* failed : FailedEntries()) {
    // An entry marked Failed but with no reasons still gets a line, with an empty reason.
    std::string reason = failed->reasons.empty() ? std::string() : failed->reasons.front();
    lines.push_back(FormatRs(rsentryfailed, "%s %s", {failed->name, reason},
                             failed->name + " was not installed: " + reason, &ctx.log));
  }
  return lines;
}

// An empty std::function is skipped, so an unbound notification costs nothing.
void BuildJob::Raise(const BuildNotification& notification) const {
  if (notification) notification(*this);
}

void BuildJob::NotifyStatus(const std::string& text) {
  progress.StatusText = text;
  Raise(notify.OnStatus);
}

void BuildJob::NotifyPanel(int panel, const std::string& text) {
  progress.StatusPanel = panel;
  progress.StatusText = text;
  Raise(notify.OnPanel);
}

void BuildJob::NotifyReport(const std::string& text) {
  progress.StatusText = text;
  Raise(notify.OnReport);
}

void BuildJob::NotifyToolOutput(const std::string& text) {
  ctx.log.WriteLog(text);
  progress.StatusText = text;
  Raise(notify.OnToolOutput);
}

void BuildJob::NotifyBar1Position(std::int64_t value) {
  progress.ProgressValue = value;
  Raise(notify.OnBar1Position);
}

// Only bar 2 keeps its maximum in progress, because NotifyBar2Position holds its position against
// that maximum.
void BuildJob::NotifyBar1Max(std::int64_t value) {
  progress.ProgressValue = value;
  Raise(notify.OnBar1Max);
}

void BuildJob::NotifyBar2Position(std::int64_t value) {
  // With Bar2Max 1000 the cap is 994: 99.4 % rounds down to 99, while 995 would round up to 100.
  // With Bar2Max 0 no cap applies.
  if (!progress.Finishing && progress.Bar2Max > 0) value = std::min(value, HeldBelowFull(progress.Bar2Max));
  progress.Bar2Position = value;
  progress.ProgressValue = value;
  Raise(notify.OnBar2Position);
}

void BuildJob::NotifyBar2Max(std::int64_t value) {
  progress.Bar2Max = value;
  progress.ProgressValue = value;
  Raise(notify.OnBar2Max);
}

void BuildJob::NotifySpaceUsed(std::int64_t bytes) {
  progress.ProgressValue = bytes;
  Raise(notify.OnSpaceUsed);
}

void BuildJob::BeginShare(std::int64_t size) {
  // A negative size is counted as 0.
  progress.ImageSize = std::max<std::int64_t>(size, 0);
  progress.ImageDone = 0;
  progress.ShareDone = false;
}

void BuildJob::ShareWritten(std::int64_t bytes) {
  // Writes of zero or fewer bytes change nothing and raise no notification.
  if (bytes <= 0) return;
  progress.ImageDone += bytes;
  progress.WrittenBytes += bytes;
  NotifyBuildBytes();
}

void BuildJob::EndShare() {
  // A second call does nothing, so a share is never added to DoneBytes twice.
  if (progress.ShareDone) return;
  progress.DoneBytes += progress.ImageSize;
  progress.ShareDone = true;
  NotifyBuildBytes();
}

// Example: a share planned at 500 bytes has 300 done and ends at 450 written. WrittenBytes grows
// by 150, TotalBytes drops by 50, and EndShare then adds 450 to DoneBytes. If fewer bytes were
// written than ImageDone, WrittenBytes is not reduced.
void BuildJob::EndShareWritten(std::int64_t written) {
  if (progress.ShareDone) return;
  written = std::max<std::int64_t>(written, 0);
  if (written > progress.ImageDone) progress.WrittenBytes += written - progress.ImageDone;
  progress.ImageDone = written;
  progress.TotalBytes = std::max<std::int64_t>(0, progress.TotalBytes + written - progress.ImageSize);
  progress.ImageSize = written;
  EndShare();
}

void BuildJob::BeginEntry(const std::string& name, std::int64_t size) {
  // EntryCount is raised to at least EntryIndex, so the panel never shows a counter past its
  // total.
  ++progress.EntryIndex;
  progress.EntryCount = std::max(progress.EntryCount, progress.EntryIndex);
  progress.EntryName = name;
  NotifyPanel(kPanelDownloads, std::to_string(progress.EntryIndex) + "/" + std::to_string(progress.EntryCount));
  BeginShare(size);
}

std::int64_t BuildJob::BuildBytesShown() const {
  // Example: DoneBytes 2000 with a 500-byte share fully written but not yet ended shows 2499. The
  // share adds its last byte only when EndShare runs.
  std::int64_t shown = progress.DoneBytes;
  if (!progress.ShareDone && progress.ImageSize > 0)
    shown += std::clamp<std::int64_t>(progress.ImageDone, 0, progress.ImageSize - 1);
  return progress.TotalBytes > 0 ? std::min(shown, progress.TotalBytes) : shown;
}

void BuildJob::NotifyBuildBytes() {
  const std::int64_t shown = BuildBytesShown();
  std::int64_t least = progress.Bar2Position;
  bool moved = false;
  if (progress.TotalBytes > 0) {
    // The maximum is the total in thousands, rounded up: 2,500,001 bytes give 2501.
    const std::int64_t max = (progress.TotalBytes + 999) / 1000;
    if (max != progress.Bar2Max) {
      // A total planned again (the last write measured) keeps the share already shown.
      if (progress.Bar2Max > 0)
        least = static_cast<std::int64_t>(std::ceil(static_cast<double>(progress.Bar2Position) *
                                                    static_cast<double>(max) / static_cast<double>(progress.Bar2Max)));
      NotifyBar2Max(max);
      moved = true;
    }
  }
  std::int64_t position = shown / 1000;
  // Only once Finishing is set and every byte is shown does the bar go to its maximum.
  if (progress.Finishing && progress.TotalBytes > 0 && shown >= progress.TotalBytes) position = progress.Bar2Max;
  // The position never goes back below what was already shown.
  position = std::max(position, least);
  if (!progress.Finishing && progress.Bar2Max > 0) position = std::min(position, HeldBelowFull(progress.Bar2Max));
  // Nothing is raised when neither the maximum nor the position changed.
  if (!moved && position == progress.Bar2Position) return;
  NotifyBar2Position(position);
}

// The handlers keep a raw pointer to ui, so ui must outlive every notification raised through
// them.
void ConnectToUi(BuildJob& th, UiPort& ui) {
  struct Bars {
    std::int64_t position[2] = {0, 0};
    std::int64_t max[2] = {100, 100};
  };
  // The shared Bars remembers each bar's last position and maximum across calls, because the port
  // always takes both together. The maximum starts at 100 until one arrives.
  auto bars = std::make_shared<Bars>();
  UiPort* port = &ui;
  th.notify.OnStatus = [port](const BuildJob& t) { port->SetStatusLabel(t.progress.StatusText); };
  th.notify.OnPanel = [port](const BuildJob& t) { port->SetStatus(t.progress.StatusPanel, t.progress.StatusText); };
  th.notify.OnReport = [port](const BuildJob& t) { port->AddReport(t.progress.StatusText); };
  // Tool output is sent to the report through a copy of OnReport's handler.
  th.notify.OnToolOutput = th.notify.OnReport;
  auto bar = [port, bars](int index, bool is_max) {
    return [port, bars, index, is_max](const BuildJob& t) {
      (is_max ? bars->max : bars->position)[index] = t.progress.ProgressValue;
      // Bars are indexed from 0 here but numbered from 1 on the port.
      port->SetProgress(index + 1, bars->position[index], bars->max[index]);
    };
  };
  th.notify.OnBar1Position = bar(0, false);
  th.notify.OnBar1Max = bar(0, true);
  th.notify.OnBar2Position = bar(1, false);
  th.notify.OnBar2Max = bar(1, true);
}

}  // namespace velmo
