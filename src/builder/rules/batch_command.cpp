/*
 * Runs one tool from an EseguiBatch rule. The tool name and arguments are checked by
 * PrepareBatchArguments. Before the run it waits on the files that bcdedit's store arguments or
 * gsar's last argument name. The tool then runs either as the built-in gsar or as a waited-for
 * external process. For a bcdedit /copy, the output goes through a temporary "identifier" file in
 * the working folder, and the first braced text in it becomes the target's IdentifierValue.
 */
#include "builder/rules/batch_command.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/context.h"
#include "app/gsar.h"
#include "app/rule_path.h"
#include "app/tool_table.h"
#include "builder/build_job.h"
#include "builder/builder_strings.h"
#include "builder/command_support.h"
#include "builder/rule_text.h"
#include "builder/rules/batch_arguments.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Step passed to WaitForFreeFile for the files a tool is about to open.
constexpr int kFreeFileStepMs = 100;

// Compares only the file-name part, with "/" turned into "\" and case ignored, so
// "C:/Tools/BCDEDIT.EXE" matches "bcdedit.exe".
bool IsTool(const std::string& name, const char* tool) {
  return EqualsNoCase(FileNamePart(ReplaceAll(name, "/", "\\")), tool);
}

// An item that does not resolve inside the folder is not waited for.
void WaitForItemFile(BuildJob& th, const fs::path& folder, const std::string& item) {
  if (auto file = ResolveRulePath(folder, item)) WaitForFreeFile(th, *file, kFreeFileStepMs);
}

}  // namespace

// `have` marks that an item was begun even with no characters, so "" yields an empty item; a b "c
// d" "" gives a, b, c d and "".
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> items;
  std::string item;
  bool quoted = false, have = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if (c == ' ' && !quoted) {
      if (have) items.push_back(item);
      item.clear();
      have = false;
    } else {
      item += c;
      have = true;
    }
  }
  if (have) items.push_back(item);
  return items;
}

// A line with "{" but no "}" after it is skipped; "id {abc}" gives "abc".
std::string FirstBracedIdentifier(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    size_t open = line.find('{');
    size_t close = open == std::string::npos ? open : line.find('}', open);
    if (close != std::string::npos) return line.substr(open + 1, close - open - 1);
  }
  return {};
}

void EseguiBatch(BuildJob& th, const std::string& f0, const std::string& f1, const std::string& f2,
                 const std::string& f3) {
  const fs::path base = th.Base();
  auto folder = ResolveIn(th, base, f0);
  if (!folder) return;
  auto items = SplitCommandLine(f2);
  // With nothing to run, the rule ends silently, without even the log lines.
  if (items.empty()) return;

  // bcdedit names its store before /set, /copy and /enum; gsar its file last. Both must
  // be free before the tool opens them.
  bool capture = false, captured = false;
  // For bcdedit, the item just before each /set, /copy or /enum is taken as the store file; only
  // /copy asks for the output to be captured.
  if (IsTool(f1, "bcdedit.exe")) {
    for (size_t i = 1; i < items.size(); ++i) {
      std::string lower = LowerAscii(items[i]);
      if (lower != "/set" && lower != "/copy" && lower != "/enum") continue;
      WaitForItemFile(th, *folder, items[i - 1]);
      if (lower == "/copy") capture = true;
    }
  } else if (IsTool(f1, "gsar.exe") && items.size() > 1) {
    WaitForItemFile(th, *folder, items.back());
  }

  th.ctx.log.WriteLog("Executing batch with " + f1);
  auto tool = EnsureTool(th.ctx, items[0]);
  if (!tool) {
    WriteErrorLine(th, base, rstoolmissing, items[0]);
  } else if (tool->builtin() && !IsTool(items[0], "gsar.exe")) {
    th.ctx.log.WriteLog("Batch tool " + items[0] + " is not run from a rule here");
    WriteErrorLine(th, base, rstoolmissing, items[0]);
  } else if (auto prepared = PrepareBatchArguments(items, base, f0, {th.target.DeviceValue, th.target.IdentifierValue});
             !prepared.ok()) {
    th.ctx.log.WriteLog("Batch refused: " + prepared.refused);
    WriteErrorLine(th, base, rsbatchrefused, prepared.refused);
  } else if (tool->builtin()) {
    // Our own gsar; its files must lie in the working folder.
    auto run = RunGsar(prepared.args, *folder, true);
    th.ctx.log.WriteLog("gsar: " + ReplaceAll(run.output, "\n", " "));
  } else {
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    // With an empty F0 no working folder is set, and the process keeps the default.
    if (!f0.empty()) options.working_dir = *folder;
    // Every run is waited for: the next rule may read what the tool wrote.
    auto result = RunProcess(tool->Command(prepared.args), options);
    if (!result.started) th.ctx.log.WriteLog("Batch did not start: " + result.start_error);
    // A tool that did not do its work fails the entry, as any failed rule does.
    if (!result.ok())
      th.FailEntry(
          "EseguiBatch: " + result.command_line + " failed" +
          (result.started ? " (exit code " + std::to_string(result.exit_code) + ")" : ": " + result.start_error));
    // Capture happens even when the run failed, so a failed /copy leaves IdentifierValue empty
    // after the read-back below. CRs are dropped and LFs become blanks, which puts the whole
    // output on one line.
    if (capture) {
      fs::path identifier = *folder / "identifier";
      std::string line = ReplaceAll(ReplaceAll(result.output, "\r", ""), "\n", " ");
      WriteTextLines(identifier, {line});
      WaitForFreeFile(th, identifier, kFreeFileStepMs);
      captured = true;
    }
  }
  th.ctx.log.WriteLog("Batch ended");
  // The read-back and removal wait until the log says the batch ended; when nothing was captured,
  // IdentifierValue is left as it was.
  if (captured) {
    fs::path identifier = *folder / "identifier";
    th.target.IdentifierValue = FirstBracedIdentifier(ReadTextLines(identifier).value_or(std::vector<std::string>{}));
    std::error_code ec;
    fs::remove(identifier, ec);
  }
}

}  // namespace velmo
