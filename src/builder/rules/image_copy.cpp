/*
 * Carries out the image-copy commands against the build base. Each function takes the base from
 * the job and resolves its destination with ResolveIn, returning quietly when that yields nothing.
 * A missing source becomes an error.log line through WriteErrorLine. Otherwise the destination
 * folders are created before the copy. CopyImage copies directly, or lets the job's Placed list
 * place the image when the build is not Direct. The other functions post panel and status texts
 * and hand the file to PlaceWithProgress. CopyExtraAutoMenu first unpacks the archive's "_ISO_"
 * folder and rewrites its enciphered list, and only then copies the image.
 */
#include "builder/rules/image_copy.h"

#include <algorithm>
#include <vector>

#include "app/archive.h"
#include "app/context.h"
#include "app/rule_path.h"
#include "builder/build_job.h"
#include "builder/builder_strings.h"
#include "builder/command_support.h"
#include "builder/copy_progress.h"
#include "builder/rule_text.h"
#include "catalogue/cipher.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The copying status " ...[ %d/%d ] Copying file %s" for one file of `count`, or "" when
// the (translated) format does not fit.
std::string CopyingText(const BuildJob& th, size_t index, size_t count, const std::string& name) {
  std::string format = rscopyingfile.Text();
  // A translated format whose placeholders do not match "%d %d %s" yields an empty status instead
  // of a wrongly filled one; CheckFormat is handed the job's log.
  if (!CheckFormat(format, "%d %d %s", &th.ctx.log)) return {};
  // FormatText fills the placeholders in order: the index, then the count, then the name.
  return FormatText(format, {std::to_string(index), std::to_string(count), name});
}

}  // namespace

// Only blanks change: "My Tool 2.iso" becomes "My-Tool-2.iso"; tabs and other characters stay as
// they are.
std::string DashedName(const std::string& name) { return ReplaceAll(name, " ", "-"); }

void CopyImage(BuildJob& th, const fs::path& image, const std::string& text) {
  const fs::path base = th.Base();
  // The rule text is trimmed first, so blanks around it do not become part of the file name; a
  // path ResolveIn refuses ends the command.
  auto destination = ResolveIn(th, base, Trim(text));
  if (!destination) return;
  // The destination folders are made before the image is checked.
  MakeFolders(destination->parent_path());
  std::error_code ec;
  if (!fs::is_regular_file(image, ec)) {
    WriteErrorLine(th, base, rscopyimagenotfound, image.string());
    return;
  }
  // In a build through the temporary folder the image stays where it lies (see
  // PlacedFiles); it keeps its own time stamps there.
  if (!th.options.Direct && th.Placed.Place(image, *destination)) return;
  // An earlier placement at the destination is removed, so the real copy below writes a file of
  // its own there.
  if (th.Placed.IsPlaced(*destination)) fs::remove(*destination, ec);
  fs::copy_file(image, *destination, fs::copy_options::overwrite_existing, ec);
  // A failed copy is written only to the log, not to error.log, and the time stamp step is
  // skipped.
  if (ec) {
    th.ctx.log.WriteLog("Copy Image failed: " + destination->string() + ": " + ec.message());
    return;
  }
  // The image's write time is carried over to the copy; errors in reading or setting it are
  // ignored.
  fs::last_write_time(*destination, fs::last_write_time(image, ec), ec);
}

void CopyFilesDaCartellaISO(BuildJob& th, const fs::path& source, const std::string& subfolder) {
  const fs::path base = th.Base();
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    WriteErrorLine(th, base, rscopyfilesdacartellaisonotfound, source.string());
    return;
  }
  // The destination folder is resolved only once the source is known to exist.
  auto folder = ResolveIn(th, base, subfolder);
  if (!folder) return;
  // The file goes under its dashed name: "Live CD.iso" lands as folder/"Live-CD.iso".
  fs::path destination = *folder / DashedName(source.filename().string());
  th.NotifyPanel(1, rscopyfilesinprogress.Text());
  // The copying text without its counters: " ...Copying file " + source + destination.
  std::string text = rscopyingfile.Text();
  // Stripping placeholders, brackets and slashes, then collapsing double blanks, turns " ...[
  // %d/%d ] Copying file %s" into " ... Copying file ", to which the two paths are appended.
  for (const char* drop : {"%d", "%s", "[", "/", "]"}) text = ReplaceAll(text, drop, "");
  while (text.find("  ") != std::string::npos) text = ReplaceAll(text, "  ", " ");
  th.NotifyStatus(text + source.string() + " " + destination.string());
  MakeFolders(*folder);
  // The folder exists by now; the copy itself goes through PlaceWithProgress.
  PlaceWithProgress(th, source, destination);
}

void CopyExtraImage(BuildJob& th, const fs::path& image) {
  const fs::path base = th.Base();
  th.ctx.log.WriteLog("Copy extra: " + image.string());
  std::error_code ec;
  if (!fs::is_regular_file(image, ec)) {
    // A missing Extra image is reported with the same message as a missing CopyFilesDaCartellaISO
    // source.
    WriteErrorLine(th, base, rscopyfilesdacartellaisonotfound, image.string());
    return;
  }
  th.NotifyPanel(1, rscopyisoinprogress.Text());
  // The single image counts as 1 of 1; an empty CopyingText leaves an empty status.
  th.NotifyStatus(CopyingText(th, 1, 1, image.filename().string()));
  auto extra = ResolveIn(th, base, "Extra");
  if (!extra) return;
  MakeFolders(*extra);
  th.ctx.log.WriteLog("Copy file in " + extra->string());
  // The image keeps its own file name under Extra, without the blank-to-dash change.
  PlaceWithProgress(th, image, *extra / image.filename());
}

void CopyExtraAutoMenu(BuildJob& th, const fs::path& image) {
  const fs::path base = th.Base();
  // A failed extraction is only logged; the check on VELMO.cod below decides whether there is a
  // list to rewrite.
  ProcessResult unpacked = ExtractFromToolsArchive(th.ctx, "_ISO_", base, "x");
  if (!unpacked.ok())
    th.ctx.log.WriteLog("_ISO_ not extracted from VELMO_1: " + unpacked.command_line + unpacked.start_error);
  // The backslash rule path is resolved under the base; the list is rewritten only when it names
  // an existing file.
  auto cod = ResolveRulePath(base, "_ISO_\\BOOT\\VELMO.cod");
  if (cod && fs::is_regular_file(*cod)) {
    th.ctx.log.WriteLog("Automenu 1");
    // The deciphering key comes from the settings, falling back to kAutoMenuKeyDefault when none
    // is set.
    std::string key = th.ctx.settings.ReadString("Settings", kAutoMenuKeySetting, kAutoMenuKeyDefault);
    Cipher cipher(key);
    std::vector<std::string> kept;
    // A file that cannot be read counts as having no lines, which gives an empty VELMO.EXT.
    for (const auto& line : ReadTextLines(*cod).value_or(std::vector<std::string>{})) {
      std::string plain = cipher.Decipher(line);
      // The first character of each deciphered line is dropped; an empty result stays an empty
      // line, so the line count is kept.
      kept.push_back(plain.empty() ? plain : plain.substr(1));
    }
    th.ctx.log.WriteLog("Automenu 2");
    WriteTextLines(cod->parent_path() / "VELMO.EXT", kept);
    th.ctx.log.WriteLog("Automenu 3");
    std::error_code ec;
    // Errors in removing the enciphered file are ignored.
    fs::remove(*cod, ec);
  }
  th.ctx.log.WriteLog("Copy extra AutoMenu: " + image.string());
  std::error_code ec;
  // The image is checked only after the list is handled, so a missing image still leaves the
  // unpacked "_ISO_" folder and VELMO.EXT in place.
  if (!fs::is_regular_file(image, ec)) {
    WriteErrorLine(th, base, rscopyfilesdacartellaisonotfound, image.string());
    return;
  }
  th.NotifyPanel(1, rscopyisoinprogress.Text());
  auto iso_folder = ResolveIn(th, base, "_ISO_");
  if (!iso_folder) return;
  MakeFolders(*iso_folder);
  th.ctx.log.WriteLog("Copy file in " + iso_folder->string());
  // The same status text goes both to the log and to the status line.
  std::string status = CopyingText(th, 1, 1, image.filename().string());
  th.ctx.log.WriteLog(status);
  th.NotifyStatus(status);
  PlaceWithProgress(th, image, *iso_folder / image.filename());
}

void CopyExtraFolder(BuildJob& th, const fs::path& folder) {
  const fs::path base = th.Base();
  auto extra_folder = ResolveIn(th, base, "Extra");
  // The Extra folder is resolved and created before the source folder is checked.
  if (!extra_folder) return;
  const fs::path extra = *extra_folder;
  MakeFolders(extra);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    WriteErrorLine(th, base, rscopyfoldernotfound, folder.string());
    return;
  }
  th.NotifyPanel(1, rscopyfilesinprogress.Text());
  std::vector<fs::path> files;
  // The walk stops at the first error, and files found up to then are still copied.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  // Sorting fixes the copying order and the counters shown, whatever order the directory walk
  // returns.
  std::sort(files.begin(), files.end());
  std::string format = rscopyingextrafile.Text();
  // This format takes the name first and then the counters; if it does not fit, no status is
  // shown.
  bool show = CheckFormat(format, "%s %d %d", &th.ctx.log);
  // A folder given with a trailing separator has an empty filename(), so the folder before it
  // names the copy: "D:/Tools/" gives "Tools".
  fs::path name = folder.filename().empty() ? folder.parent_path().filename() : folder.filename();
  for (size_t i = 0; i < files.size(); ++i) {
    // Each file keeps its place below the source: D:/Tools/bin/a.exe goes to
    // Extra/Tools/bin/a.exe.
    fs::path destination = extra / name / files[i].lexically_relative(folder);
    MakeFolders(destination.parent_path());
    if (show)
      th.NotifyStatus(
          FormatText(format, {files[i].filename().string(), std::to_string(i + 1), std::to_string(files.size())}));
    PlaceWithProgress(th, files[i], destination);
  }
}

}  // namespace velmo
