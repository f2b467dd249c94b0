/*
 * Creates the persistence files that CreaPersistenza rules ask for. The registered command takes
 * the name from field 0, tags overlay names with the stick's serial and passes the entry's size
 * with the create and format fields to CreaPersistenza. That function checks the size, makes an
 * empty file, fills it with zeros and may format it with mke2fs. PersistenceChoice holds a clamped
 * size for an edit box, persistence.txt collects answer lines, and PersistenceFilePath computes
 * the rule's file name without writing.
 */
#include "builder/persistence/persistence.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <vector>

#include "app/ascii_text.h"
#include "app/context.h"
#include "app/format.h"
#include "app/tool_table.h"
#include "builder/build_job.h"
#include "builder/command_support.h"
#include "builder/persistence/persistence_strings.h"
#include "builder/rule_text.h"
#include "builder/rules/rule_interpreter.h"
#include "catalogue/software.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Sizes are whole MiB, so 100 means 104857600 bytes.
constexpr std::int64_t kMiB = 1 << 20;
// The largest file FAT32 holds: 4 GiB less one byte.
constexpr std::int64_t kFat32FileLimit = (std::int64_t{4} << 30) - 1;

// Accepts a decimal integer with only surrounding whitespace: " 512 " passes, while "512MB", ""
// and values too large for long long fail.
bool WholeNumber(const std::string& text, long long& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size();
}

// Writes `mb` MiB of zeros to `file` (replacing it), telling bar 1 the MiB written.
// False when the file could not be written whole (a full volume).
bool WriteZeroFile(BuildJob& th, const fs::path& file, std::int64_t mb) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // One zeroed 1 MiB block is reused for every write, so memory use does not grow with the size.
  const std::vector<char> block(kMiB, '\0');
  th.NotifyBar1Position(0);
  th.NotifyBar1Max(mb);
  // For mb = 20 the bar moves at 8, 16 and 20.
  for (std::int64_t done = 1; done <= mb; ++done) {
    if (!out.write(block.data(), static_cast<std::streamsize>(block.size()))) return false;
    // The bar moves in steps a person sees without flooding the window with redraws.
    if (done % 8 == 0 || done == mb) th.NotifyBar1Position(done);
  }
  out.flush();
  return static_cast<bool>(out);
}

std::int64_t FileSize(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  // An unreadable size reads as 0, which never equals a positive expected size.
  return ec ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

void PersistenceChoice::SetPosition(int mb) { position_ = std::clamp(mb, kMinimum, kMaximum); }

std::string PersistenceChoice::EditText() const { return std::to_string(position_) + " Mb"; }

std::string PersistenceChoice::EnterText() const { return std::to_string(position_); }

std::string PersistenceChoice::EditingDone(const std::string& text) {
  long long value = 0;
  // Text that is not a whole number leaves the position as it was. A number is clamped as long
  // long before the int cast, so a huge value cannot overflow.
  if (WholeNumber(text, value)) SetPosition(static_cast<int>(std::clamp<long long>(value, kMinimum, kMaximum)));
  return EditText();
}

fs::path PersistenceAnswers(const AppContext& ctx) { return ctx.cfg() / "persistence.txt"; }

void ClearPersistenceAnswers(const AppContext& ctx) {
  std::error_code ec;
  fs::remove(PersistenceAnswers(ctx), ec);
}

// Appends one CRLF line per answer, such as "ID|512|1"; ClearPersistenceAnswers deletes the file
// to start over.
bool SavePersistenceAnswer(const AppContext& ctx, const std::string& id, int mb, bool overwrite) {
  std::ofstream out(PersistenceAnswers(ctx), std::ios::binary | std::ios::app);
  out << id << "|" << mb << "|" << (overwrite ? "1" : "0") << "\r\n";
  out.flush();
  return static_cast<bool>(out);
}

std::string PersistenceLabel(const std::string& rule_name) {
  // Backslashes become slashes so stem() works on either form: casper\overlay.dat gives overlay.
  return fs::path(ReplaceAll(rule_name, "\\", "/")).stem().string();
}

std::string PersistenceFileSystem(const std::string& format_field) {
  std::string type = LowerAscii(Trim(format_field));
  // Only ext2, ext3 or ext4 (in any case, trimmed) are returned; anything else returns empty, and
  // mke2fs is then called without -t.
  return type == "ext2" || type == "ext3" || type == "ext4" ? type : std::string();
}

std::string FormatPersistenceFile(AppContext& ctx, const fs::path& file, const std::string& fs_type) {
  auto mke2fs = EnsureTool(ctx, "Tools\\Mke2fs.exe");
  if (!mke2fs) {
    ctx.log.WriteLog("Mke2fs.exe not found");
    return "Mke2fs.exe not found";
  }
  std::vector<std::string> args = {"-F", "-L", PersistenceLabel(file.filename().string())};
  // For casper-rw with ext4 the arguments become -t ext4 -F -L casper-rw followed by the path.
  if (!fs_type.empty()) args.insert(args.begin(), {"-t", fs_type});
  args.push_back(file.string());
  ProcessResult run = RunProcess(mke2fs->Command(args), ToolOptions(LaunchMode::ReadMerged));
  ctx.log.WriteLog(run.command_line);
  if (run.ok()) return "";
  // When the process did not start, its launch error replaces the output in the message.
  std::string why = "mke2fs failed on " + file.string() + ": " + Trim(run.started ? run.output : run.start_error);
  ctx.log.WriteLog(why);
  return why;
}

void CreaPersistenza(BuildJob& th, const std::string& name, const std::string& size_mb, const std::string& create,
                     const std::string& format, bool overwrite) {
  AppContext& ctx = th.ctx;
  const fs::path base = th.Base();
  const std::string shown = base.string() + "/" + ReplaceAll(name, "\\", "/");
  long long mb = 0;
  // A size that is zero, negative or not a number fails the entry before any file is touched.
  if (!WholeNumber(size_mb, mb) || mb <= 0) {
    th.FailEntry("the persistence size \"" + size_mb + "\" is not a number of megabytes");
    return;
  }
  // A file FAT32 cannot hold is refused before anything is written.
  if (th.IsUsbBuild() && th.TargetIsFat32() && mb * kMiB > kFat32FileLimit) {
    // 4096 MB is 4 GiB, one byte above the limit, so it is refused, while 4095 MB fits.
    std::string size_text = std::to_string(mb);
    th.FailEntry(FormatRs(
        rspersistencefat32, "%s %s", {name, size_text},
        "the persistence file " + name + " of " + size_text + " MB does not fit on FAT32 (4 GiB per file at most)",
        &ctx.log));
    return;
  }
  auto target = ResolveIn(th, base, name);
  if (!target) return;
  std::error_code ec;
  // A file already there stays as it is unless the rule allows overwriting it.
  if (fs::exists(*target, ec) && !overwrite) {
    ctx.log.WriteLog("File of persistence exit and it isn't overwritable");
    return;
  }
  // An empty file first: it is all that a rule without content asks for, and it proves
  // that the place can be written.
  if (!fs::exists(*target, ec)) {
    MakeFolders(target->parent_path());
    std::ofstream(*target, std::ios::binary).flush();
  }
  if (!fs::exists(*target, ec)) {
    ctx.log.WriteLog("Persistence file not created in " + shown + " --> " + size_mb + " mb");
    th.FailEntry("the persistence file " + shown + " cannot be made");
    return;
  }
  // Only a rule that asks for the file's content goes on.
  if (Trim(create) != "1") return;
  ctx.log.WriteLog("Creating persistence file in " + shown + " --> " + size_mb + " mb");
  th.NotifyStatus(rscreatepersistence.Text());
  // The empty file is deleted and written again from scratch, so the final file holds exactly mb
  // MiB.
  fs::remove(*target, ec);
  bool written = WriteZeroFile(th, *target, mb);
  // The size must read back exactly: 100 MB must give 104857600 bytes, or the file is treated as
  // cut short.
  if (!written || FileSize(*target) != mb * kMiB) {
    // A file cut short (a full volume) is no persistence file: it goes.
    fs::remove(*target, ec);
    ctx.log.WriteLog("Persistence not created --> " + size_mb + " mb");
    th.NotifyStatus(rspersistencenotcreated.Text());
    th.FailEntry("the persistence file " + shown + " of " + size_mb + " MB could not be written");
    return;
  }
  ctx.log.WriteLog("Persistence created --> " + size_mb + " mb");
  th.NotifyStatus(rspersistencecreated.Text());
  std::string type = PersistenceFileSystem(format);
  // Formatting runs when field 2 is "1" (default type) or names ext2, ext3 or ext4; any other
  // value leaves the zero-filled file unformatted.
  if (Trim(format) != "1" && type.empty()) return;
  ctx.log.WriteLog("Execute Mke2fs");
  WaitForFreeFile(th, *target, 500);
  std::string failure = FormatPersistenceFile(ctx, *target, type);
  if (failure.empty()) {
    ctx.log.WriteLog("Persistence formatted --> " + size_mb + " mb");
  } else {
    th.FailEntry("the persistence file " + shown + " was not formatted: " + failure);
  }
}

// Finds the first CreaPersistenza rule of the entry, or else of the derivate whose Name equals
// entry.Derivata. It takes field 0 with DirEstrazione replaced and slashes normalised, and adds
// the serial suffix to overlay names. It returns empty when there is no rule or no name.
std::string PersistenceFilePath(const Software& entry, const std::vector<Software>& derivates,
                                const std::string& serial) {
  const Rule* found = nullptr;
  for (const auto& rule : entry.Rules)
    if (!found && rule.Name == "CreaPersistenza") found = &rule;
  for (const auto& derivate : derivates)
    if (!found && !entry.Derivata.empty() && derivate.Name == entry.Derivata)
      for (const auto& rule : derivate.Rules)
        if (!found && rule.Name == "CreaPersistenza") found = &rule;
  if (!found) return "";
  auto fields = SplitRuleArguments(ReplaceAllNoCase(found->Value, "DirEstrazione", entry.DirEstrazione));
  std::string name = fields.empty() ? std::string() : Trim(ReplaceAll(fields[0], "\\", "/"));
  if (name.empty()) return "";
  if (ContainsNoCase(name, "overlay")) name += "-VELMO-" + serial;
  return name;
}

void RegisterPersistenceRuleCommands(RuleCommandTable& table) {
  // Always returns true: a missing name is only logged, and CreaPersistenza reports its failures
  // through FailEntry.
  table.Register("CreaPersistenza", [](RuleCall& call) {
    std::string name = Trim(call.Field(0));
    if (name.empty()) {
      call.th.ctx.log.WriteLog("Rule CreaPersistenza skipped: no file name in \"" + call.arguments + "\"");
      return true;
    }
    // An overlay file carries the stick's serial, so that two sticks' overlays differ.
    if (ContainsNoCase(name, "overlay")) name += "-VELMO-" + call.th.target.Serial;
    // Size and overwrite come from the catalogue entry, not the rule; the rule's fields 1 and 2
    // are the create and format flags.
    CreaPersistenza(call.th, name, call.entry.Persistence, call.Field(1), call.Field(2), call.entry.Overwrite);
    return true;
  });
}

}  // namespace velmo
