#pragma once
// `ProcessUpdate`: what the program does with the server's answer (`UpdateFile`).
// An archive is applied only when its detached Ed25519 signature verifies against the
// update key, its members pass the checks of StageUpdateArchive and every new file was
// written; otherwise nothing changes and the reason is shown. Any other answer is
// text: its directive lines are shown (message box, report, status bar), never run.

#include <filesystem>
#include <string>
#include <string_view>

#include "updates/update_apply.h"

namespace velmo {

struct AppContext;

// One line of a text answer.
struct UpdateDirective {
  enum Kind { kNone, kError, kShowMessage, kReportEdit, kStatusBar, kNoUpdate };
  Kind kind = kNone;
  std::string text;  // the line without its directive word, "@crlf" as CR LF
};
UpdateDirective ParseUpdateDirective(std::string_view line);

struct ProcessUpdateResult {
  enum Kind { kNoAnswer, kArchive, kText };
  Kind kind = kNoAnswer;
  bool applied = false;    // an archive was put in place
  std::string refusal;     // why an archive was not applied
  bool no_update = false;  // the server said there is nothing new
  UpdateApplied what;      // what the archive changed
};

// The staging folder of an update archive.
std::filesystem::path UpdateStageFolder(const AppContext& ctx);

// Handles the answer saved in `update_file` (and its signature beside it). The caller
// reloads the catalogue, the lists and the language when result.what says so.
ProcessUpdateResult ProcessUpdate(AppContext& ctx, const std::filesystem::path& update_file);

// The end of an applied archive, after the caller reloaded what changed: the status
// texts and the report line say so, then the ".inc" files are deleted.
void FinishAppliedUpdate(AppContext& ctx);

}  // namespace velmo
