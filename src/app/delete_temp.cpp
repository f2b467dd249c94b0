/*
 * Empties the temporary folder and removes unfinished downloads from the ISO folder, reporting
 * through the log, the status bar and, on failure, a message box. Entry-by-entry removal comes
 * first. A folder that still has entries is then removed whole and re-created, and only what
 * survives both steps clears temp_emptied.
 */
#include "app/delete_temp.h"

#include "app/ascii_text.h"
#include "app/context.h"
#include "app/tool_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

bool HasEntries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  return !ec && it != fs::directory_iterator();
}

void DeleteContents(const fs::path& folder) {
  std::error_code ec;
  // Errors on single entries are ignored; whatever stays behind is caught by the HasEntries check
  // that follows.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code rm;
    fs::remove_all(it->path(), rm);
  }
}

bool EndsWithTemp(const fs::path& file) { return LowerAscii(file.extension().string()) == ".temp"; }

}  // namespace

DeleteTempOutcome DeleteTemporaryFiles(AppContext& ctx) {
  DeleteTempOutcome outcome;
  const fs::path temp = ctx.temp_folder;
  const std::string name = temp.string();
  std::error_code ec;
  // An unset or root folder would take everything below it along.
  const bool usable = !temp.empty() && temp.relative_path() != fs::path();
  if (!usable) ctx.log.WriteLog("TempFolder not set, nothing deleted: " + name);

  if (usable && fs::is_directory(temp, ec)) {
    DeleteContents(temp);
    if (HasEntries(temp)) {
      // What plain deletion could not remove: the folder goes as a whole and comes back.
      ctx.log.WriteLog("Running force delete TempFolder " + name);
      fs::remove_all(temp, ec);
      if (!fs::exists(temp, ec)) fs::create_directories(temp, ec);
    }
    if (HasEntries(temp)) {
      outcome.temp_emptied = false;
      ctx.ui->Message(MessageKind::Error, rsattentionplease, rserrorecancellacartella.Text() + "\r\n" + name);
      ctx.log.WriteLog("Error removing " + name);
    }
  }

  if (!ctx.iso_folder.empty()) {
    for (fs::directory_iterator it(ctx.iso_folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code rm;
      // Matching ignores case, so "a.iso.TEMP" counts; a file is listed only when its removal
      // succeeded.
      if (it->is_regular_file(rm) && EndsWithTemp(it->path()) && fs::remove(it->path(), rm))
        outcome.downloads_deleted.push_back(it->path());
    }
  }
  ctx.ui->SetStatus(kPanelActivity, rsdeltempfile);
  return outcome;
}

}  // namespace velmo
