#include "builder/extract.h"

#include <algorithm>
#include <map>

#include "app/archive.h"
#include "app/context.h"
#include "app/rule_path.h"
#include "app/tool_table.h"
#include "builder/build_job.h"
#include "builder/builder_strings.h"
#include "builder/command_support.h"
#include "builder/rule_text.h"
#include "builder/seven_zip_output.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

std::vector<SevenZipEntry> ListEntries(const Tool& seven_zip, const fs::path& archive,
                                       const std::vector<std::string>& patterns) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadHidden;
  std::vector<std::string> args = {"l", "-slt", "-ssc-", "--", archive.string()};
  args.insert(args.end(), patterns.begin(), patterns.end());
  auto result = RunProcess(seven_zip.Command(args), options);
  return ParseSevenZipListing(result.output);
}

bool IsToolsArchive(const fs::path& archive) { return archive.string().find("VELMO_1") != std::string::npos; }

void ShowExtracting(BuildJob& th, const fs::path& archive, const std::string& pattern) {
  std::string format = rsextractingfrom.Text();
  if (CheckFormat(format, "%s %s", &th.ctx.log)) th.NotifyPanel(1, FormatText(format, {archive.string(), pattern}));
}

}  // namespace

void AddExtractedBytes(BuildJob& th, std::int64_t bytes) {
  if (th.progress.ImageSize == 0) return;
  th.progress.ImageDone += bytes;
  th.progress.WrittenBytes += bytes;
  std::int64_t shown = std::min(th.progress.ImageDone, th.progress.ImageSize - 1);
  th.NotifyBar1Position(shown);
  if (th.options.Direct && !th.entry.AlreadyPresent) th.NotifySpaceUsed(bytes);
  th.NotifyBuildBytes();
}

void RunSevenZipExtraction(BuildJob& th, const fs::path& archive, const std::string& mode,
                           const std::string& rule_pattern, const fs::path& destination, bool report_output) {
  RunSevenZipExtraction(th, archive, mode, std::vector<std::string>{rule_pattern}, destination, report_output);
}

void RunSevenZipExtraction(BuildJob& th, const fs::path& archive, const std::string& mode,
                           const std::vector<std::string>& rule_patterns, const fs::path& destination,
                           bool report_output) {
  auto seven_zip = EnsureTool(th.ctx, "7z.exe");
  if (!seven_zip) {
    th.ctx.log.WriteLog("7z not found: nothing extracted from " + archive.string());
    th.NotifyReport("7z not found");
    th.FailEntry("7z is not installed (package p7zip-full): nothing extracted from " + archive.string());
    return;
  }
  std::vector<std::string> patterns;
  for (const auto& rule_pattern : rule_patterns) patterns.push_back(ArchivePattern(rule_pattern));
  std::string pattern;  // the patterns as the messages name them
  for (const auto& p : patterns) pattern += (pattern.empty() ? "" : " ") + p;
  std::map<std::string, std::int64_t> sizes;
  std::int64_t run_total = 0;
  // The listing gives the sizes the progress follows. The boot files of the tools
  // archive are a few small files that are no part of any image: they go without (a
  // 7-Zip run fewer for each of them).
  if (!IsToolsArchive(archive)) {
    for (const auto& entry : ListEntries(*seven_zip, archive, patterns))
      if (!entry.folder) {
        sizes[entry.path] = entry.size;
        run_total += entry.size;
      }
  }

  // Progress of this run: the files named done so far, or 7-Zip's own percentage of the
  // bytes, whichever is further (one large file moves the percentage alone).
  std::int64_t files_done = 0, percent_done = 0, shown = 0;
  auto advance = [&] {
    std::int64_t done = std::min(run_total, std::max(files_done, percent_done));
    if (done > shown) {
      AddExtractedBytes(th, done - shown);
      shown = done;
    }
  };
  SevenZipLines lines;
  std::string first_error;
  bool error_detail = false;  // 7-Zip names the file on its "ERROR:" line, the why on the next
  auto on_line = [&](const std::string& line) {
    if (error_detail) {
      error_detail = false;
      if (!StartsWith(line, "ERROR:")) first_error += ": " + Trim(line);
    }
    if (auto path = ExtractedPathOfLine(line)) {
      auto size = sizes.find(*path);
      if (size != sizes.end()) files_done += size->second;
      advance();
    }
    // 7-Zip names what went wrong on an "ERROR:" line (or a line of its own after
    // "Can't open as archive"); the first one is the entry's reason.
    if (first_error.empty() &&
        (StartsWith(line, "ERROR:") || line.find("Cannot open the file as archive") != std::string::npos ||
         line.find("There is not enough space") != std::string::npos)) {
      first_error = Trim(line);
      error_detail = StartsWith(line, "ERROR:") && line.find("archive") == std::string::npos &&
                     line.find("space") == std::string::npos;
    }
    if (report_output) th.NotifyToolOutput(line);
  };
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.on_block = [&](const std::string& block) {
    if (auto percent = LastPercentIn(block)) {
      percent_done = std::max(percent_done, run_total / 100 * *percent + run_total % 100 * *percent / 100);
      advance();
    }
    lines.Feed(block, on_line);
  };
  std::vector<std::string> args = {LowerAscii(mode), "-y", "-ssc-", "-bb1", "-bsp1", "-o" + destination.string(), "--",
                                   archive.string()};
  args.insert(args.end(), patterns.begin(), patterns.end());
  auto result = RunProcess(seven_zip->Command(args), options);
  lines.Flush(on_line);
  if (!result.started) {
    th.ctx.log.WriteLog("7z did not start: " + result.start_error);
    th.FailEntry("7z did not start: " + result.start_error);
  } else if (!result.ok()) {
    // Exit code 1 is a warning (a file 7-Zip could not set the time of ...), 2 and up
    // mean files are missing or damaged.
    if (result.exit_code != 1 || !first_error.empty())
      th.FailEntry("7z could not extract " + pattern + " from " + archive.string() + ": " +
                   (first_error.empty() ? "exit code " + std::to_string(result.exit_code) : first_error));
  }
}

bool Extract(BuildJob& th, const std::string& archive_text, const std::string& mode, const std::string& patterns,
             const std::string& subfolder) {
  const fs::path base = th.Base();
  fs::path archive = archive_text;
  if (ContainsNoCase(archive_text, "Path_USB")) {
    // An image that an earlier rule put onto the base.
    auto resolved = ResolveIn(th, base, ReplaceAllNoCase(archive_text, "Path_USB", "\\"));
    if (!resolved) return true;
    archive = *resolved;
  }
  std::error_code ec;
  if (!fs::is_regular_file(archive, ec)) {
    WriteErrorLine(th, base, rsextractnotfound, archive.string());
    return true;
  }
  std::string lower_mode = LowerAscii(mode);
  if (lower_mode != "x" && lower_mode != "e") {
    // Anything else would make 7-Zip change the archive or read its switches from a rule.
    WriteErrorLine(th, base, rsextractmodebad, mode);
    return true;
  }
  bool result = true;
  // Patterns in a row that go to the same folder are extracted by one 7-Zip run: it
  // gives the same files as one run for each, without starting 7-Zip (and reading the
  // archive's directory) again for every pattern.
  std::vector<std::string> run_patterns;
  fs::path run_destination;
  auto run = [&] {
    if (!run_patterns.empty())
      RunSevenZipExtraction(th, archive, lower_mode, run_patterns, run_destination, !IsToolsArchive(archive));
    run_patterns.clear();
  };
  for (const auto& pattern : SplitWords(patterns)) {
    const bool wim_check = th.IsUsbBuild() && th.TargetIsFat32() && ContainsNoCase(pattern, "sources");
    if (wim_check) run();  // what came before is extracted before the check, as always
    if (wim_check && !WimFitsFat32(th.ctx, archive, [&th](const std::string& line) { th.NotifyReport(line); })) {
      result = false;
      break;
    }
    // Files whose name begins with "." (".disk\info") belong on the stick's root even
    // when the build goes through the temporary folder.
    fs::path destination = (th.IsUsbBuild() && pattern[0] == '.') ? th.target.Root : base;
    if (!subfolder.empty()) {
      auto resolved = ResolveIn(th, destination, subfolder);
      if (!resolved) continue;
      destination = *resolved;
    }
    if (!run_patterns.empty() && destination != run_destination) run();
    ShowExtracting(th, archive, pattern);
    if (!IsToolsArchive(archive)) th.NotifyReport(rsextractingfromarchive.Text() + archive.string());
    run_patterns.push_back(pattern);
    run_destination = destination;
  }
  run();
  th.NotifyPanel(1, "");
  return result;
}

void ExtractFromFile(BuildJob& th, const std::string& f0, const std::string& mode, const std::string& patterns,
                     const std::string& subfolder) {
  std::string archive = f0;
  if (!ContainsNoCase(f0, "Path_USB")) {
    auto resolved = ResolveIn(th, th.ctx.working_dir, f0);
    if (!resolved) return;
    archive = resolved->string();
  }
  Extract(th, archive, mode, patterns, subfolder);
}

void ExtractFromFileTemp(BuildJob& th, const std::string& f0, const std::string& mode, const std::string& patterns,
                         const std::string& f3) {
  const fs::path base = th.Base();
  auto path = ResolveIn(th, base, f0);
  if (!path) return;
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec)) {
    WriteErrorLine(th, base, rsextractfromfiletempnotfound, f0);
    return;
  }
  Extract(th, path->string(), mode, patterns, f3.empty() ? FolderPart(f0) : f3);
}

}  // namespace velmo
