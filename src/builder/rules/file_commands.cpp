/*
 * Rule commands that copy, move, rename and remove files and folders inside the build base. Every
 * path goes through ResolveIn. Paths that will be removed or renamed go through ResolveRemovable,
 * which also refuses the base itself. A failed copy fails the entry; a missing source or a failed
 * rename writes an error line and the rule ends. Moves keep the source until the copy has arrived.
 */
#include "builder/rules/file_commands.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/context.h"
#include "app/rule_path.h"
#include "builder/build_job.h"
#include "builder/builder_strings.h"
#include "builder/command_support.h"
#include "builder/copy_progress.h"
#include "builder/rule_text.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

constexpr int kCopyWaitMs = 70;

// False on any error, including when either path does not exist.
bool SamePath(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// A path to remove or rename: inside the base and not the base itself.
std::optional<fs::path> ResolveRemovable(BuildJob& th, const fs::path& base, const std::string& text) {
  auto path = ResolveIn(th, base, text);
  if (path && SamePath(*path, base)) {
    th.ctx.log.WriteLog("Rule path refused: " + text + " is the whole base " + base.string());
    WriteErrorLine(th, base, rsrulepathrefused, text);
    return std::nullopt;
  }
  return path;
}

// Overwrites an existing destination; the error code decides both the entry failure and the
// result.
bool PlainCopy(BuildJob& th, const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
  if (ec) th.FailEntry("Copy failed: " + source.string() + " -> " + destination.string() + ": " + ec.message());
  return !ec;
}

// Copies or moves base + F0 to base + F1; the source when it is a regular file.
void CopyOrMove(BuildJob& th, const std::string& f0, const std::string& f1, bool move) {
  const fs::path base = th.Base();
  th.ctx.log.WriteLog("Copying file");
  // Only a move needs the source to be removable; a copy may name the base only to find it is not
  // a regular file.
  auto source = move ? ResolveRemovable(th, base, f0) : ResolveIn(th, base, f0);
  if (!source) return;
  std::error_code ec;
  if (!fs::is_regular_file(*source, ec)) {
    WriteErrorLine(th, base, rsfilecopynotfound, ShowRulePath(base, f0));
    return;
  }
  // Only the destination is trimmed; blanks around F0 go to the look-up as they are.
  auto destination = ResolveIn(th, base, Trim(f1));
  if (!destination) return;
  MakeFolders(destination->parent_path());
  bool arrived = false;
  // Rename is tried first; across devices or on any rename error, the move falls back to a plain
  // copy.
  if (move) {
    fs::rename(*source, *destination, ec);
    arrived = !ec;
  }
  if (!arrived) arrived = PlainCopy(th, *source, *destination);
  // The wait runs whenever a destination exists, even after a failed copy, so a stale file there
  // is waited on too.
  if (fs::exists(*destination, ec)) WaitForFreeFile(th, *destination, kCopyWaitMs);
  // The source goes only when its copy is there: a failed copy must not lose the file.
  if (move && arrived && fs::exists(*source, ec) && !SamePath(*source, *destination)) fs::remove(*source, ec);
}

// Every regular file under `folder`, in path order.
std::vector<fs::path> FilesUnder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // Errors during the walk stop it, and the files found so far are kept.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

void FileCopy(BuildJob& th, const std::string& f0, const std::string& f1) { CopyOrMove(th, f0, f1, false); }

void FileMove(BuildJob& th, const std::string& f0, const std::string& f1) { CopyOrMove(th, f0, f1, true); }

void FileRename(BuildJob& th, const std::string& f0, const std::string& f1) {
  const fs::path base = th.Base();
  auto source = ResolveRemovable(th, base, f0);
  std::error_code ec;
  // A missing source ends the rename without an error line.
  if (!source || !fs::exists(*source, ec)) return;
  auto target = ResolveRemovable(th, base, f1);
  if (!target) return;
  // Rebuilds the target from the name as written in F1, so "a.txt" to "A.TXT" renames to the new
  // case instead of onto itself.
  if (SamePath(*source, *target)) {
    // A change of case only: the look-up found the source itself under the new name.
    *target = target->parent_path() / FileNamePart(ReplaceAll(f1, "/", "\\"));
  } else if (fs::is_directory(*target, ec)) {
    fs::remove_all(*target, ec);
  } else if (fs::exists(*target, ec)) {
    fs::remove(*target, ec);
  }
  fs::rename(*source, *target, ec);
  // A failed rename reports the source path from F0.
  if (ec) WriteErrorLine(th, base, rsfilerenamenotfound, ShowRulePath(base, f0));
}

void FileRemove(BuildJob& th, const std::string& text) {
  const fs::path base = th.Base();
  auto file = ResolveRemovable(th, base, text);
  std::error_code ec;
  // symlink_status keeps a placed link from being followed: the link itself is checked and
  // removed, not the file it points to. A missing path ends silently.
  if (!file || !fs::exists(fs::symlink_status(*file, ec))) return;
  // A folder is refused here and reported; only DirRemove removes folders.
  if (fs::is_directory(fs::symlink_status(*file, ec)) || !fs::remove(*file, ec))
    WriteErrorLine(th, base, rsfileremovenotfound, ShowRulePath(base, text));
}

void DirCreate(BuildJob& th, const std::string& text) {
  auto folder = ResolveIn(th, th.Base(), text);
  if (folder) MakeFolders(*folder);
}

void DirMove(BuildJob& th, const std::string& f0, const std::string& f1) {
  const fs::path base = th.Base();
  auto source = ResolveRemovable(th, base, f0);
  auto target = ResolveIn(th, base, f1);
  if (!source || !target) return;
  std::error_code ec;
  // Same path for a folder means a case change; a single rename with F1's spelling does it.
  if (fs::is_directory(*source, ec) && SamePath(*source, *target)) {
    // A change of case only: copying the folder onto itself and removing it would lose it.
    fs::rename(*source, target->parent_path() / FileNamePart(ReplaceAll(f1, "/", "\\")), ec);
    return;
  }
  if (fs::is_directory(*source, ec)) {
    th.NotifyPanel(1, rscopyfilesinprogress.Text());
    auto files = FilesUnder(*source);
    std::string format = rscopyingfile.Text();
    bool show = CheckFormat(format, "%d %d %s", &th.ctx.log);
    for (size_t i = 0; i < files.size(); ++i) {
      fs::path destination = *target / files[i].lexically_relative(*source);
      MakeFolders(destination.parent_path());
      // The status shows the zero-based index, the count and the file name, and only when the
      // resource text has the expected "%d %d %s" form.
      if (show)
        th.NotifyStatus(
            FormatText(format, {std::to_string(i), std::to_string(files.size()), files[i].filename().string()}));
      // A file that fails to copy is reported and the loop goes on with the rest.
      if (!CopyWithProgress(th, files[i], destination))
        WriteErrorLine(th, base, rscopyfoldernotcopied, files[i].string());
    }
  } else {
    WriteErrorLine(th, base, rscopyfoldernotfound, f0);
  }
  // The source is always handed to DirRemove at the end. DirRemove checks it again and only writes
  // a note when it is not a folder.
  DirRemove(th, f0);
}

void DirRemove(BuildJob& th, const std::string& text) {
  const fs::path base = th.Base();
  auto folder = ResolveRemovable(th, base, text);
  if (!folder) return;
  std::error_code ec;
  // symlink_status means a link to a folder counts as "not a folder" and gets the note instead of
  // being followed. The note uses EntryEffect::Note, where the other error lines here use the
  // default effect.
  if (fs::is_directory(fs::symlink_status(*folder, ec)))
    fs::remove_all(*folder, ec);
  else
    WriteErrorLine(th, base, rsremovedirnotfound, text, EntryEffect::Note);
}

}  // namespace velmo
