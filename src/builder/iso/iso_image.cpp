/*
 * Builds the multiboot ISO as the last step of an ISO build: it assembles an mkisofs-style command
 * line, runs the writer over the temporary folder, turns the writer's progress lines into bar
 * positions and turns its output into a failure cause. MkisofsArguments joins the fixed BIOS El
 * Torito options with the IsoHybridBoot options from PrepareIsoHybridBoot and with graft specs
 * escaped by GraftEscaped. IsoWriterHundredths feeds the progress callback, and IsoWriterError
 * names the cause of a failed run. WriteIsoImage writes under a temporary name and renames the
 * result over the output only after success. The default file name, the remembered output folder
 * and the MiniIsoXP rule command are here too.
 */
#include "builder/iso/iso_image.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "app/context.h"
#include "app/rule_path.h"
#include "app/tool_table.h"
#include "builder/build_job.h"
#include "builder/build_meter.h"
#include "builder/build_strings.h"
#include "builder/command_support.h"
#include "builder/rules/rule_interpreter.h"
#include "platform/files.h"
#include "platform/process.h"

namespace velmo {
namespace fs = std::filesystem;

// Uses the local time. Every field is two zero-padded digits except the four-digit year, so the
// 16-character stamp fits the 32-byte buffer.
std::string DefaultIsoName(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%d_%m_%Y_%H_%M", &tm);
  return std::string("velmo_") + text + ".iso";
}

// The stored ISO/ISO_VELMO folder is kept only while it is an existing directory. Otherwise
// ProgramFolder/ISO is created and written back, so the next call finds it stored. A failed
// create_directories is swallowed through `ec`, and the path is stored and returned all the same.
fs::path IsoOutputFolder(AppContext& ctx) {
  std::string stored = ctx.settings.ReadString("ISO", "ISO_VELMO");
  std::error_code ec;
  if (!stored.empty() && fs::is_directory(stored, ec)) return stored;
  fs::path folder = ctx.program_folder / "ISO";
  fs::create_directories(folder, ec);
  ctx.settings.WriteString("ISO", "ISO_VELMO", folder.string());
  return folder;
}

namespace {

// A path spec under -graft-points: "=" separates the image's path from the disk path,
// so a "=" or "\" of either is escaped with "\".
std::string GraftEscaped(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    // Example: "a=b\c" becomes "a\=b\\c", so neither character can be read as the separator or as
    // an escape.
    if (c == '=' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

// Order matters. The BIOS boot options come first, and the EFI entry follows -eltorito-alt-boot so
// that it becomes the second El Torito entry. The output and the root come after all options, and
// graft pathspecs come last.
std::vector<std::string> MkisofsArguments(const fs::path& output, const fs::path& root, const IsoHybridBoot& hybrid,
                                          const std::vector<IsoGraft>& grafts) {
  std::vector<std::string> args = {"-v",
                                   "-r",
                                   "-iso-level",
                                   "4",
                                   "-volid",
                                   "velmo",
                                   "-b",
                                   "VELMO/isolinux.bin",
                                   "-c",
                                   "boot.cat",
                                   "-no-emul-boot",
                                   "-boot-load-size",
                                   "4",
                                   "-boot-info-table"};
  if (!hybrid.mbr.empty()) args.insert(args.end(), {"-isohybrid-mbr", hybrid.mbr.string()});
  if (!hybrid.efi_image.empty()) {
    args.insert(args.end(), {"-eltorito-alt-boot", "-e", hybrid.efi_image, "-no-emul-boot"});
    // The GPT partition points at the EFI image, so it is requested only when both the MBR code
    // and the EFI image exist.
    if (!hybrid.mbr.empty()) args.push_back("-isohybrid-gpt-basdat");
  }
  // Without grafts the root is passed plain, because "=" and "\" only need escaping under
  // -graft-points.
  if (grafts.empty()) {
    args.insert(args.end(), {"-o", output.string(), root.string()});
    return args;
  }
  args.push_back("-graft-points");
  // Each graft's own entry in the root (the link standing in for the file) is excluded with -x, so
  // the image holds the grafted file and not the link.
  for (const IsoGraft& graft : grafts) args.insert(args.end(), {"-x", (root / graft.path).string()});
  args.insert(args.end(), {"-o", output.string(), GraftEscaped(root.string())});
  for (const IsoGraft& graft : grafts)
    args.push_back(GraftEscaped("/" + graft.path) + "=" + GraftEscaped(graft.source.string()));
  return args;
}

// Walks back from "% done" over digits and dots, reads at most three integer digits and then up to
// two decimals. Examples: " 45.12% done" gives 4512, "7.5% done" gives 750, and "100% done" gives
// 10000.
std::optional<int> IsoWriterHundredths(std::string_view line) {
  size_t done = line.find("% done");
  if (done == std::string_view::npos) return std::nullopt;
  size_t start = done;
  while (start > 0 && (std::isdigit(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '.')) --start;
  size_t digits = start;
  while (digits < done && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
  // This rejects a number that starts at a dot (".5% done"), a line with no digits before "%
  // done", and four or more integer digits.
  if (digits == start || digits - start > 3) return std::nullopt;
  int value = 0;
  for (size_t i = start; i < digits; ++i) value = value * 10 + (line[i] - '0');
  // Up to two decimals after the point; more are cut.
  int fraction = 0, places = 0;
  if (digits < done && line[digits] == '.')
    for (size_t i = digits + 1; i < done && places < 2; ++i, ++places) {
      // A non-digit among the first two decimals rejects the line. For example, "4.a%" returns
      // nothing, while "45.129%" stops after two places and gives 4512.
      if (!std::isdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
      fraction = fraction * 10 + (line[i] - '0');
    }
  // A single decimal is tenths, so "7.5" counts as 50 hundredths and not 5.
  if (places == 1) fraction *= 10;
  value = value * 100 + fraction;
  // Anything above 100% is discarded, for example "100.5% done", which would give 10050.
  if (value > 10000) return std::nullopt;
  return value;
}

std::optional<int> IsoWriterPercent(std::string_view line) {
  auto hundredths = IsoWriterHundredths(line);
  if (!hundredths) return std::nullopt;
  // Truncates toward zero: 4599 gives 45.
  return *hundredths / 100;
}

// Splits on '\n', strips trailing '\r' and spaces, and skips blank lines. The result is the first
// line that carries a SORRY, FAILURE or FATAL marker, otherwise the last non-blank line, otherwise
// empty.
std::string IsoWriterError(std::string_view output) {
  std::string last;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string line(output.substr(start, end - start));
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    // xorriso and libburn name the severity of each message; the first grave one is the
    // cause, what follows it only says that the run failed.
    for (const char* severity : {" : SORRY : ", " : FAILURE : ", " : FATAL : "})
      if (line.find(severity) != std::string::npos) return line;
    last = line;
  }
  return last;
}

namespace {

// Names the writer by its file name only, so the message reads the same wherever the tool lies.
std::string WriterFailed(AppContext& ctx, const Tool& tool, const std::string& cause) {
  const std::string name = tool.program.filename().string();
  return FormatRs(rsisowriterfailed, "%s %s", {name, cause}, name + " could not write the ISO: " + cause, &ctx.log);
}

}  // namespace

bool WriteIsoImage(BuildJob& th) {
  AppContext& ctx = th.ctx;
  th.NotifyPanel(kPanelActivity, rsbuildingiso.Text());
  ctx.log.WriteLog("Building iso from " + th.options.Temp.string() + " to " + th.options.IsoFile.string());
  // The image is written under a temporary name beside the output and renamed over it
  // only when the tool succeeded: an older image of that name survives a failed run.
  const fs::path temp = TemporaryNameBeside(th.options.IsoFile);
  bool built = false;
  // Computed before the writer runs: a placed file that has vanished since placement stops the
  // build here, instead of making an image with a hole in it.
  const std::vector<std::string> missing = th.Placed.Missing(th.options.Temp);
  // Each way of failing names its cause as the build's failure: it is what the person
  // reads at the end, beside "ISO not created!".
  if (std::string refused = OutputRefusal(th.options.IsoFile); !refused.empty()) {
    ctx.log.WriteLog("ISO output refused: " + refused);
    th.FailBuild(FormatRs(rsisooutputrefused, "%s", {refused}, "The ISO cannot be written: " + refused, &ctx.log));
  } else if (!missing.empty()) {
    th.FailBuild("the file behind " + missing.front() + " is gone since it was placed in the build");
  } else if (auto mkisofs = EnsureTool(ctx, "mkisofs.exe")) {
    // The argument vector carries the name whole: no short form and no quoting needed.
    const IsoHybridBoot hybrid = PrepareIsoHybridBoot(th, mkisofs->program);
    // The files copied unchanged go in from where they lie.
    const fs::path root = fs::absolute(th.options.Temp);
    std::vector<IsoGraft> grafts;
    // Each link pair from Placed.Links becomes an IsoGraft, so the writer reads the real file
    // where it lies.
    for (auto& [rel, source] : th.Placed.Links(root)) grafts.push_back({rel, source});
    // Bar 1 follows the writer's "NN.NN% done" lines and stays below full until it ends.
    th.NotifyStatus(rsbuildingiso.Text());
    th.NotifyBar1Position(0);
    th.NotifyBar1Max(100);
    // The image carries every byte the root and its grafts hold: measured now, that is
    // the rest of the build's bytes, and the same lines move bar 2 through it.
    const std::int64_t image_bytes = TreeBytes(root);
    // Bar 2's total becomes the bytes already done plus everything the image will hold, so the
    // writer's percentage can cover the remainder.
    th.progress.TotalBytes = th.progress.DoneBytes + image_bytes;
    th.BeginShare(image_bytes);
    ProcessOptions options = ToolOptions(LaunchMode::ReadMerged);
    options.on_line = [&th, image_bytes](const std::string& line) {
      if (auto hundredths = IsoWriterHundredths(line)) {
        th.NotifyBar1Position(std::min(*hundredths / 100, 99));
        // The multiplication is split to keep image_bytes * hundredths from overflowing. Example:
        // for 123456789 bytes at 4512, 12345*4512 = 55700640 plus 6789*4512/10000 = 3063 gives
        // 55703703.
        const std::int64_t written = image_bytes / 10000 * *hundredths + image_bytes % 10000 * *hundredths / 10000;
        // Passes only the growth since progress.ImageDone, not the running total.
        th.ShareWritten(written - th.progress.ImageDone);
      }
    };
    ProcessResult r = RunProcess(mkisofs->Command(MkisofsArguments(temp, root, hybrid, grafts)), options);
    if (r.ok()) th.NotifyBar1Position(100);
    std::error_code size_ec;
    if (r.ok() && fs::is_regular_file(temp, size_ec))
      th.EndShareWritten(static_cast<std::int64_t>(fs::file_size(temp, size_ec)));
    ctx.log.WriteLog(r.command_line);
    std::error_code ec;
    if (!r.ok()) {
      // Only the last 4000 characters go to the log, because the cause of a failure sits near the
      // end of the output.
      ctx.log.WriteLog(r.output.size() > 4000 ? r.output.substr(r.output.size() - 4000) : r.output);
      std::string cause = IsoWriterError(r.output);
      // A writer that prints nothing still yields a cause: its exit code.
      if (cause.empty()) cause = "exit code " + std::to_string(r.exit_code);
      th.FailBuild(WriterFailed(ctx, *mkisofs, cause));
    } else if (!fs::is_regular_file(temp, ec)) {
      ctx.log.WriteLog("ISO " + temp.string() + " not written by " + r.command_line);
      th.FailBuild(WriterFailed(ctx, *mkisofs, "it wrote no " + temp.string()));
    } else if (WriteOutcome moved = MoveIntoPlace(temp, th.options.IsoFile); !moved) {
      ctx.log.WriteLog("ISO not renamed into place: " + moved.error);
      th.FailBuild(moved.error);
    } else {
      built = true;
    }
  } else {
    th.FailBuild(rsisowritermissing.Text());
  }
  std::error_code ec;
  // Runs on every path. After a successful move the temporary name is gone, and the error is
  // ignored through `ec`.
  fs::remove(temp, ec);
  ctx.log.WriteLog("ISO " + th.options.IsoFile.string() + (built ? " built" : " not created"));
  return built;
}

// The writer runs in Temp/ISOmake, so the relative output name + ".iso" lands there. An
// unresolvable folder or an unavailable mkisofs returns before anything is written.
void MiniIsoXP(BuildJob& th, const std::string& name, const std::string& folder) {
  AppContext& ctx = th.ctx;
  fs::path base = th.Base();
  ctx.log.WriteSpecialLog(Log::TimeStamp(Log::Clock::now()) + " estrazione strumenti mini iso XP");
  fs::path make = th.options.Temp / "ISOmake";
  std::error_code ec;
  fs::create_directories(make, ec);
  auto source = ResolveRulePath(base, folder);
  auto mkisofs = EnsureTool(ctx, "mkisofs.exe");
  if (!source || !mkisofs) return;
  ctx.log.WriteSpecialLog(" creazione mini iso");
  RunProcess(mkisofs->Command({"-volid", "WINSETUP", "-o", name + ".iso", source->string()}),
             ToolOptions(LaunchMode::WaitHidden, false, make));
  ctx.log.WriteSpecialLog(" creazione effettuata");
  // With direct extraction the mini image is also copied into ISOmake on the stick, replacing any
  // earlier one.
  if (th.options.Direct) {
    ctx.log.WriteSpecialLog(" spostamento miniiso nella usb");
    fs::create_directories(th.target.Root / "ISOmake", ec);
    fs::copy_file(make / (name + ".iso"), th.target.Root / "ISOmake" / (name + ".iso"),
                  fs::copy_options::overwrite_existing, ec);
  }
  // In an ISO build the special log is copied into the temporary root, so it ends up inside the
  // image.
  if (th.IsIsoBuild()) {
    fs::path special = ctx.log.SpecialLogPath();
    fs::copy_file(special, th.options.Temp / special.filename(), fs::copy_options::overwrite_existing, ec);
  }
}

void RegisterIsoRuleCommands(RuleCommandTable& table) {
  // A second call leaves the existing entry in place.
  if (table.Find("MiniIsoXP")) return;
  table.Register("MiniIsoXP", [](RuleCall& call) {
    // A call with fewer than two fields does nothing but still returns true.
    if (call.fields.size() >= 2) MiniIsoXP(call.th, call.Field(0), call.Field(1));
    return true;
  });
}

}  // namespace velmo
