#include "builder/build_job.h"

#include <memory>

#include "app/context.h"
#include "app/ui_port.h"
#include "builder/build_strings.h"
#include "builder/rule_text.h"

namespace velmo {

bool BuildJob::TargetIsFat32() const { return LowerAscii(Trim(TargetFileSystem)) == "fat32"; }

void BuildJob::FailEntry(const std::string& reason) {
  EntryFailures.push_back(reason);
  ctx.log.WriteLog("Entry failed: " + reason);
}

void BuildJob::FailBuild(const std::string& reason) {
  // What a cancelled build runs into (a tool stopped halfway) is no reason of its own.
  if (BuildFailure.empty()) BuildFailure = Cancelled() ? rscancelled.Text() : reason;
  ctx.log.WriteCriticalLog("Build failed: " + reason);
}

bool BuildJob::AllEntriesDone() const { return BuildFailure.empty() && FailedEntries().empty(); }

std::vector<const EntryOutcome*> BuildJob::FailedEntries() const {
  std::vector<const EntryOutcome*> failed;
  for (const auto& outcome : Outcomes)
    if (outcome.result == EntryResult::Failed) failed.push_back(&outcome);
  return failed;
}

std::vector<std::string> BuildJob::FailureLines() const {
  std::vector<std::string> lines;
  if (!BuildFailure.empty())
    lines.push_back(FormatRs(rsbuildfailed, "%s", {BuildFailure}, "Build failed: " + BuildFailure, &ctx.log));
  for (const EntryOutcome* failed : FailedEntries()) {
    std::string reason = failed->reasons.empty() ? std::string() : failed->reasons.front();
    lines.push_back(FormatRs(rsentryfailed, "%s %s", {failed->name, reason},
                             failed->name + " was not installed: " + reason, &ctx.log));
  }
  return lines;
}

void BuildJob::Raise(const CreateThNotification& notification) const {
  if (notification) notification(*this);
}

void BuildJob::NotifyStatus(const std::string& text) {
  StatusText = text;
  Raise(notify.OnStatus);
}

void BuildJob::NotifyPanel(int panel, const std::string& text) {
  StatusPanel = panel;
  StatusText = text;
  Raise(notify.OnPanel);
}

void BuildJob::NotifyReport(const std::string& text) {
  StatusText = text;
  Raise(notify.OnReport);
}

void BuildJob::NotifyToolOutput(const std::string& text) {
  ctx.log.WriteLog(text);
  StatusText = text;
  Raise(notify.OnToolOutput);
}

void BuildJob::NotifyBar1Position(std::int64_t value) {
  ProgressValue = value;
  Raise(notify.OnBar1Position);
}

void BuildJob::NotifyBar1Max(std::int64_t value) {
  ProgressValue = value;
  Raise(notify.OnBar1Max);
}

void BuildJob::NotifyBar2Position(std::int64_t value) {
  if (!Finishing && Bar2Max > 0 && value >= Bar2Max) value = Bar2Max - 1;
  ProgressValue = value;
  Raise(notify.OnBar2Position);
}

void BuildJob::NotifyBar2Max(std::int64_t value) {
  Bar2Max = value;
  ProgressValue = value;
  Raise(notify.OnBar2Max);
}

void BuildJob::NotifySpaceUsed(std::int64_t bytes) {
  ProgressValue = bytes;
  Raise(notify.OnSpaceUsed);
}

void ConnectToUi(BuildJob& th, UiPort& ui) {
  struct Bars {
    std::int64_t position[2] = {0, 0};
    std::int64_t max[2] = {100, 100};
  };
  auto bars = std::make_shared<Bars>();
  UiPort* port = &ui;
  th.notify.OnStatus = [port](const BuildJob& t) { port->SetStatusLabel(t.StatusText); };
  th.notify.OnPanel = [port](const BuildJob& t) { port->SetStatus(t.StatusPanel, t.StatusText); };
  th.notify.OnReport = [port](const BuildJob& t) { port->AddReport(t.StatusText); };
  th.notify.OnToolOutput = th.notify.OnReport;
  auto bar = [port, bars](int index, bool is_max) {
    return [port, bars, index, is_max](const BuildJob& t) {
      (is_max ? bars->max : bars->position)[index] = t.ProgressValue;
      port->SetProgress(index + 1, bars->position[index], bars->max[index]);
    };
  };
  th.notify.OnBar1Position = bar(0, false);
  th.notify.OnBar1Max = bar(0, true);
  th.notify.OnBar2Position = bar(1, false);
  th.notify.OnBar2Max = bar(1, true);
}

}  // namespace velmo
