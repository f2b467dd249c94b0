#include "builder/build_job.h"

#include <memory>

#include "app/context.h"
#include "app/ui_port.h"
#include "builder/build_strings.h"
#include "builder/rule_text.h"

namespace velmo {

bool BuildJob::TargetIsFat32() const { return LowerAscii(Trim(target.FileSystem)) == "fat32"; }

void BuildJob::FailEntry(const std::string& reason) {
  entry.Failures.push_back(reason);
  ctx.log.WriteLog("Entry failed: " + reason);
}

void BuildJob::FailBuild(const std::string& reason) {
  // What a cancelled build runs into (a tool stopped halfway) is no reason of its own.
  if (outcome.Failure.empty()) outcome.Failure = Cancelled() ? rscancelled.Text() : reason;
  ctx.log.WriteCriticalLog("Build failed: " + reason);
}

bool BuildJob::AllEntriesDone() const { return outcome.Failure.empty() && FailedEntries().empty(); }

std::vector<const EntryOutcome*> BuildJob::FailedEntries() const {
  std::vector<const EntryOutcome*> failed;
  for (const auto& entry_outcome : outcome.Entries)
    if (entry_outcome.result == EntryResult::Failed) failed.push_back(&entry_outcome);
  return failed;
}

std::vector<std::string> BuildJob::FailureLines() const {
  std::vector<std::string> lines;
  if (!outcome.Failure.empty())
    lines.push_back(FormatRs(rsbuildfailed, "%s", {outcome.Failure}, "Build failed: " + outcome.Failure, &ctx.log));
  for (const EntryOutcome* failed : FailedEntries()) {
    std::string reason = failed->reasons.empty() ? std::string() : failed->reasons.front();
    lines.push_back(FormatRs(rsentryfailed, "%s %s", {failed->name, reason},
                             failed->name + " was not installed: " + reason, &ctx.log));
  }
  return lines;
}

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

void BuildJob::NotifyBar1Max(std::int64_t value) {
  progress.ProgressValue = value;
  Raise(notify.OnBar1Max);
}

void BuildJob::NotifyBar2Position(std::int64_t value) {
  if (!progress.Finishing && progress.Bar2Max > 0 && value >= progress.Bar2Max) value = progress.Bar2Max - 1;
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

void ConnectToUi(BuildJob& th, UiPort& ui) {
  struct Bars {
    std::int64_t position[2] = {0, 0};
    std::int64_t max[2] = {100, 100};
  };
  auto bars = std::make_shared<Bars>();
  UiPort* port = &ui;
  th.notify.OnStatus = [port](const BuildJob& t) { port->SetStatusLabel(t.progress.StatusText); };
  th.notify.OnPanel = [port](const BuildJob& t) { port->SetStatus(t.progress.StatusPanel, t.progress.StatusText); };
  th.notify.OnReport = [port](const BuildJob& t) { port->AddReport(t.progress.StatusText); };
  th.notify.OnToolOutput = th.notify.OnReport;
  auto bar = [port, bars](int index, bool is_max) {
    return [port, bars, index, is_max](const BuildJob& t) {
      (is_max ? bars->max : bars->position)[index] = t.progress.ProgressValue;
      port->SetProgress(index + 1, bars->position[index], bars->max[index]);
    };
  };
  th.notify.OnBar1Position = bar(0, false);
  th.notify.OnBar1Max = bar(0, true);
  th.notify.OnBar2Position = bar(1, false);
  th.notify.OnBar2Max = bar(1, true);
}

}  // namespace velmo
