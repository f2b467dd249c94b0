/*
 * Shared helpers of the rule commands, each working through the BuildJob it is given.
 * WriteErrorLine formats a resource string with one argument into a folder's "error.log" and,
 * unless the line is only a note, fails the entry. ResolveIn turns a rule path into a native path
 * under a base and reports a refusal through WriteErrorLine. WaitForFreeFile loops over a file's
 * read-only flag and busy state, and MakeFolders and ToolOptions build folders and tool run
 * options.
 */
#include "builder/command_support.h"

#include <chrono>
#include <thread>

#include "app/context.h"
#include "app/resource_string.h"
#include "app/rule_path.h"
#include "builder/build_job.h"
#include "builder/builder_strings.h"
#include "platform/files.h"
#include "platform/open_files.h"

namespace velmo {

namespace fs = std::filesystem;

void WriteErrorLine(BuildJob& th, const fs::path& folder, const ResourceString& format, const std::string& shown,
                    EntryEffect effect) {
  std::string text = format.Text();
  // A translation whose format is broken still fails the entry, in English.
  std::string line =
      CheckFormat(text, "%s", &th.ctx.log) ? FormatText(text, {shown}) : FormatText(format.english(), {shown});
  Log::WriteErrorLog(folder, line);
  if (effect == EntryEffect::Fails) th.FailEntry(line);
}

std::optional<fs::path> ResolveIn(BuildJob& th, const fs::path& base, std::string_view text) {
  // The build's own links to images copied unchanged point outside the base on purpose.
  auto path = ResolveRulePath(base, text, [&th](const fs::path& link) { return th.Placed.IsPlaced(link); });
  if (!path) {
    std::string shown(text);
    th.ctx.log.WriteLog("Rule path refused: " + shown + " (outside " + base.string() + ")");
    // The refusal line always goes to the build base's error.log, even when `base` is another
    // folder such as the working folder.
    WriteErrorLine(th, th.Base(), rsrulepathrefused, shown);
  }
  return path;
}

bool IsFileBusy(const fs::path& file) { return CheckFileUse(file) == FileUse::InUse; }

void WaitForFreeFile(BuildJob& th, const fs::path& file, int step_ms) {
  std::error_code ec;
  for (;;) {
    // A file that is gone, or is not a regular file, ends the wait at once, since waiting cannot
    // make it free.
    if (!fs::is_regular_file(file, ec)) return;
    if (!IsFileWritable(file)) {
      std::string question = file.filename().string() + rsreadonlyfile.Text() + "\r\n" + rsclearreadonly.Text();
      if (!th.ctx.ui->Question(kProgramTitle, question)) {
        th.ctx.log.WriteLog("File left read-only: " + file.string());
        return;
      }
      fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
      if (!IsFileWritable(file)) {
        th.ctx.log.WriteLog("READ-ONLY flag not cleared: " + file.string());
        return;
      }
      // After the flag is cleared the loop starts over, so the busy check below still runs on the
      // now writable file.
      continue;
    }
    if (!IsFileBusy(file)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }
}

bool MakeFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error of create_directories is ignored; the result depends only on whether a folder is
  // there afterwards, so a folder that already existed also gives true.
  return fs::is_directory(folder, ec);
}

ProcessOptions ToolOptions(LaunchMode mode, bool mtools, std::filesystem::path dir, int timeout_ms) {
  ProcessOptions o;
  o.mode = mode;
  if (mtools) o.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  o.working_dir = std::move(dir);
  o.timeout_ms = timeout_ms;
  return o;
}

}  // namespace velmo
