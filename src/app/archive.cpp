/*
 * Runs the program's archive work through 7-Zip. Each call finds the tool with SevenZip, builds an
 * argument list with names passed through ArchivePattern, runs it blocking through RunSevenZip,
 * and judges the outcome by output text or resulting files. ToolsArchiveForExtraction keeps an
 * uncompressed copy of the tools archive, checked against a size-and-time stamp, and
 * ExtractFromToolsArchive always reads through it. ExtractArchive runs the post-process hook,
 * which SetUpdatePostProcess sets and a mutex shares between threads, after any archive whose name
 * holds "regole".
 */
#include "app/archive.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "app/archive_listing.h"
#include "app/context.h"
#include "app/file_in_use.h"
#include "app/format.h"
#include "app/tool_strings.h"
#include "app/tool_table.h"
#include "platform/files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Guards post_process_hook, since any thread may set it while another reads it.
std::mutex post_process_mutex;
ArchivePostProcess post_process_hook;

// Returns a copy taken under the lock, so the hook runs after the lock is released and a
// concurrent SetUpdatePostProcess cannot swap it mid-call.
ArchivePostProcess PostProcess() {
  std::lock_guard lock(post_process_mutex);
  return post_process_hook;
}

// The 7-Zip program, or nothing (with the install hint in the log).
std::optional<Tool> SevenZip(AppContext& ctx) { return EnsureTool(ctx, "7z.exe"); }

// The result comes back as is; callers decide success from its output or from the files, not from
// the exit code here.
ProcessResult RunSevenZip(const Tool& seven_zip, const std::vector<std::string>& args, LaunchMode mode) {
  ProcessOptions options;
  options.mode = mode;
  return RunProcess(seven_zip.Command(args), options);
}

}  // namespace

fs::path ToolsArchiveForExtraction(AppContext& ctx) {
  fs::path archive = ctx.layout.ToolsArchive();  // not const: returned by move
  fs::path stored = ctx.tools() / "VELMO_1.stored";
  const fs::path stamp = ctx.tools() / "VELMO_1.stored.stamp";
  std::error_code ec;
  const auto size = fs::file_size(archive, ec);
  if (ec) return archive;
  const auto time = fs::last_write_time(archive, ec);
  if (ec) return archive;
  // The stamp is the archive's size and write time in clock ticks, e.g. "1048576 <ticks>\n"; a
  // change to either makes the stored copy stale.
  const std::string wanted = std::to_string(size) + " " + std::to_string(time.time_since_epoch().count()) + "\n";
  // The copy is reused only when it exists and the stamp matches exactly; a missing stamp reads as
  // "" and never matches.
  if (fs::is_regular_file(stored, ec) && ReadFile(stamp).value_or("") == wanted) return stored;
  auto seven_zip = SevenZip(ctx);
  if (!seven_zip) return archive;
  // Unpacked once, packed again without compression under a temporary name, then put in
  // place with the stamp of the archive it was made from.
  const fs::path unpacked = ctx.tools() / "VELMO_1.unpacked";
  const fs::path fresh = ctx.tools() / "VELMO_1.stored.new";
  // Leftovers of an interrupted earlier run are cleared first, so 7z neither merges into old files
  // nor appends to an old archive.
  fs::remove_all(unpacked, ec);
  fs::remove(fresh, ec);
  fs::create_directories(unpacked, ec);
  // The && short-circuits: packing runs only when unpacking succeeded.
  bool made =
      RunSevenZip(*seven_zip, {"x", "-y", "-o" + unpacked.string(), "--", archive.string()}, LaunchMode::WaitHidden)
          .ok() &&
      RunSevenZip(*seven_zip, {"a", "-t7z", "-mx0", "-y", "--", fresh.string(), (unpacked / "*").string()},
                  LaunchMode::WaitHidden)
          .ok();
  fs::remove_all(unpacked, ec);
  if (made) {
    // The stamp is written only after the rename. If writing it fails, the original is returned
    // and the next call sees a mismatch and rebuilds.
    fs::rename(fresh, stored, ec);
    made = !ec && WriteFileAtomically(stamp, wanted);
  }
  // This clears a half-made archive or a failed rename; after a successful rename nothing is left
  // under this name.
  fs::remove(fresh, ec);
  if (!made) {
    ctx.log.WriteLog("Stored copy of VELMO_1 not made: files are taken from VELMO_1");
    return archive;
  }
  return stored;
}

std::string ArchivePattern(std::string_view pattern) {
  std::string out(pattern);
  for (auto& c : out)
    if (c == '\\') c = '/';
  if (out == "*.*")
    out = "*";
  else if (out.size() > 4 && out.compare(out.size() - 4, 4, "/*.*") == 0)
    out.resize(out.size() - 2);
  return out;
}

void SetUpdatePostProcess(ArchivePostProcess post_process) {
  std::lock_guard lock(post_process_mutex);
  post_process_hook = std::move(post_process);
}

ProcessResult ExtractArchive(AppContext& ctx, const fs::path& archive_in, const std::string& command,
                             const std::string& switch_or_mask, const fs::path& output, bool delete_after) {
  // A path put together from parts may carry doubled separators.
  const fs::path archive = archive_in.lexically_normal();
  std::error_code ec;
  // Both sides are normalized, so "dir//regole.zip" still matches.
  if (archive == (ctx.program_folder / "regole.zip").lexically_normal()) {
    ctx.ui->SetStatus(kPanelActivity, rsarchivecheckupdate);
    if (fs::exists(archive, ec)) {
      auto size = fs::file_size(archive, ec);
      // If the size cannot be read, it is logged as zero.
      ctx.log.WriteLog("--- FILE UPDATE regole.zip SIZE (" + FormatSize(ec ? 0 : static_cast<std::int64_t>(size)) +
                       ")");
      ctx.ui->SetStatus(kPanelActivity, rsarchiveupdating);
    }
  }
  ctx.log.WriteLog("Procedure: extract archive " + archive.string());

  ProcessResult result;
  if (auto seven_zip = SevenZip(ctx)) {
    fs::path out = output.empty() ? archive.parent_path() : output;
    std::vector<std::string> args = {command, "-y", "-ssc-", "-o" + out.string()};
    // A switch goes before "--" and a mask after the archive. "--" makes 7z read an archive name
    // beginning with "-" as a name.
    bool is_switch = !switch_or_mask.empty() && switch_or_mask[0] == '-';
    if (is_switch) args.push_back(switch_or_mask);
    args.push_back("--");
    args.push_back(archive.string());
    if (!switch_or_mask.empty() && !is_switch) args.push_back(ArchivePattern(switch_or_mask));
    result = RunSevenZip(*seven_zip, args, LaunchMode::WaitHidden);
    // Only a failure to start is logged; a started run is returned whatever 7z said.
    if (!result.started) ctx.log.WriteLog("7z did not start: " + result.start_error);
  } else {
    result.start_error = "7z not found";
  }
  ctx.ui->AddReport(" ...Extracting from " + archive.string());

  // The hook runs even when 7-Zip was missing or failed, and before any deletion.
  if (archive.filename().string().find("regole") != std::string::npos)
    if (auto hook = PostProcess()) hook(ctx, archive);
  // Deletion does not depend on the extraction's result.
  if (delete_after) fs::remove(archive, ec);
  return result;
}

ProcessResult ExtractFromToolsArchive(AppContext& ctx, const std::string& pattern, const fs::path& output,
                                      const std::string& command) {
  auto seven_zip = SevenZip(ctx);
  if (!seven_zip) {
    ProcessResult missing;
    missing.start_error = "7z not found";
    return missing;
  }
  // The first call may build the stored copy, which is two full 7z runs.
  fs::path archive = ToolsArchiveForExtraction(ctx);
  return RunSevenZip(*seven_zip,
                     {command, "-y", "-ssc-", "-o" + output.string(), "--", archive.string(), ArchivePattern(pattern)},
                     LaunchMode::WaitHidden);
}

bool TestArchive(AppContext& ctx, const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  auto seven_zip = SevenZip(ctx);
  if (!seven_zip) return false;
  auto result = RunSevenZip(*seven_zip, {"t", "--", file.string()}, LaunchMode::ReadHidden);
  // The verdict is taken before the wait. The loop only delays the return, by at most about one
  // second.
  bool ok = OutputSaysEverythingIsOk(result.output);
  for (int i = 0; i < 20 && IsFileInUse(ctx, file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return ok;
}

std::optional<bool> OpensAsDiscImage(AppContext& ctx, const fs::path& file) {
  auto seven_zip = SevenZip(ctx);
  if (!seven_zip) return std::nullopt;
  // A member name no image holds keeps the listing to the archive's own block.
  auto result =
      RunSevenZip(*seven_zip, {"l", "-slt", "--", file.string(), ":velmo:no:member:"}, LaunchMode::ReadMerged);
  return IsDiscOrDiskImageType(ListingArchiveType(result.output));
}

bool ArchiveContains(AppContext& ctx, const std::string& name, const fs::path& archive) {
  auto seven_zip = SevenZip(ctx);
  if (!seven_zip) return false;
  auto result = RunSevenZip(*seven_zip, {"l", "--", archive.string()}, LaunchMode::ReadMerged);
  const std::string wanted = ArchivePattern(name);
  // This is a substring match on the whole member line, so "a.txt" also matches "data.txt".
  for (const auto& member : ParseArchiveListing(result.output))
    if (member.line.find(wanted) != std::string::npos) return true;
  return false;
}

bool WimFitsFat32(AppContext& ctx, const fs::path& image, const std::function<void(const std::string&)>& report) {
  auto seven_zip = SevenZip(ctx);
  // Without 7-Zip the image counts as fitting, so a missing tool does not stop a build here.
  if (!seven_zip) return true;
  // Case-insensitive, as the names on a Windows image are.
  auto result = RunSevenZip(*seven_zip, {"l", "-ssc-", "--", image.string(), "sources/*.wim"}, LaunchMode::ReadMerged);
  bool fits = true;
  // The loop does not break, so every oversized WIM is logged and reported, not only the first.
  for (const auto& member : WimsOverFat32Limit(ParseArchiveListing(result.output))) {
    fits = false;
    std::string line = image.string() + " contain file " + member.name + " greater than 4gb!";
    ctx.log.WriteLog(line);
    ctx.log.WriteCriticalLog(line);
    if (report)
      report(line);
    else
      ctx.ui->AddReport(line);
  }
  return fits;
}

}  // namespace velmo
