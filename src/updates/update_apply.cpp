/*
 * Puts a staged update tree in place. Each staged file is sorted by its top folder into a plan of
 * destination paths, and members of VELMO_1/ go instead into a rebuilt copy of the tools archive
 * made with 7-Zip. Every planned file is then copied under a temporary name beside its
 * destination, and only after all copies succeed are they renamed over the old files. The
 * catalogue marker's date is compared before and after the renames to detect files that were not
 * really replaced. Finally, notes and message files from regole/ are shown through the UI port.
 */
#include "updates/update_apply.h"

#include "app/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>

#include "app/context.h"
#include "app/resource_string.h"
#include "app/simple_ini.h"
#include "app/tool_table.h"
#include "catalogue/catalogue_files.h"
#include "platform/process.h"
#include "updates/update_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view text) { return LowerAscii(text); }

// One file to place: `source` is in the stage or is the rebuilt tools archive, and `dest` is its
// final path. `temporary` stays empty until the write loop sets it, which tells `discard` which
// files exist to remove.
struct Planned {
  fs::path source;
  fs::path dest;
  fs::path temporary;
};

// The temporary lives in the destination's own folder, so the later rename never moves between
// folders; for example, CFG/QIX.xml is written first as CFG/.QIX.xml.velmo-new.
fs::path TemporaryBeside(const fs::path& dest) {
  return dest.parent_path() / ("." + dest.filename().string() + ".velmo-new");
}

// Converts the file-clock time to system time by shifting it by the difference between the two
// clocks' current readings, then formats it as local time. Returns "none" when the time cannot be
// read.
std::string FileDate(const fs::path& file) {
  std::error_code ec;
  auto time = fs::last_write_time(file, ec);
  if (ec) return "none";
  auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      time - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  std::time_t t = std::chrono::system_clock::to_time_t(system);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// Rebuilds the tools archive as a copy in `work` with the staged members added
// ("7z a"); the copy, or nothing when 7-Zip failed.
std::optional<fs::path> RebuildToolsArchive(AppContext& ctx, const fs::path& members_folder,
                                            const std::vector<fs::path>& members, const fs::path& work) {
  auto seven_zip = EnsureTool(ctx, "7z.exe");
  if (!seven_zip) return std::nullopt;
  std::error_code ec;
  fs::create_directories(work, ec);
  // Removing a leftover copy matters when no tools archive exists yet, so that "7z a" starts a
  // fresh archive instead of adding to a stale one.
  const fs::path copy = work / "VELMO_1.7z";
  fs::remove(copy, ec);
  const fs::path current = ctx.layout.ToolsArchive();
  if (fs::exists(current, ec)) {
    fs::copy_file(current, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::nullopt;
  }
  // "--" ends 7-Zip's switches. Each member is a path relative to `members_folder`, the working
  // directory, so the names stored in the archive are relative to the staged VELMO_1 folder.
  std::vector<std::string> args = {"a", "-t7z", "--", copy.string()};
  for (const auto& member : members) args.push_back(member.generic_string());
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.working_dir = members_folder;
  ProcessResult result = RunProcess(seven_zip->Command(args), options);
  ctx.log.WriteLog("Update of VELMO_1: " + result.command_line + (result.ok() ? " - OK" : " - failed"));
  if (!result.ok()) return std::nullopt;
  return copy;
}

}  // namespace

// Each search restarts at the beginning, which ends because "\r\n" holds no "@crlf"; for example,
// "a@crlfb" becomes "a\r\nb".
std::string ExpandCrlf(std::string text) {
  for (size_t at; (at = text.find("@crlf")) != std::string::npos;) text.replace(at, 5, "\r\n");
  return text;
}

// A file that cannot be loaded shows nothing. Each key is shown in a fixed order, and keys that
// are empty or absent are skipped.
void ShowUpdateMessageFile(AppContext& ctx, const fs::path& ini_file) {
  CSimpleIniA ini;
  if (!LoadIniFile(ini_file, ini)) return;
  auto value = [&](const char* section, const char* key) -> std::string {
    const char* v = ini.GetValue(section, key, nullptr);
    return v ? ExpandCrlf(v) : std::string();
  };
  if (auto text = value("ShowMessage", "ShowMessage"); !text.empty())
    ctx.ui->Message(MessageKind::Information, "", text);
  if (auto text = value("MessageDlg", "Info"); !text.empty())
    ctx.ui->Message(MessageKind::Information, "Information", text);
  if (auto text = value("MessageDlg", "Error"); !text.empty()) ctx.ui->Message(MessageKind::Error, "Error", text);
  if (auto text = value("MessageDlg", "Warning"); !text.empty()) ctx.ui->Message(MessageKind::Warning, "Warning", text);
  if (auto text = value("MessageDlg", "Confirmation"); !text.empty())
    ctx.ui->Message(MessageKind::Information, "Confirmation", text);
  // The answer is asked for, as the maker's message wants, and changes nothing.
  if (auto text = value("MessageDlg", "ConfirmationSiNo"); !text.empty()) ctx.ui->Question("Confirmation", text);
  // Presence, not content, is checked here, so an empty value still sets the panel, clearing its
  // text.
  if (ini.GetValue("StatusBarPanels", "0", nullptr)) ctx.ui->SetStatus(kPanelState, value("StatusBarPanels", "0"));
  if (ini.GetValue("StatusBarPanels", "1", nullptr)) ctx.ui->SetStatus(kPanelActivity, value("StatusBarPanels", "1"));
  if (auto text = value("ReportEdit", "ReportEdit"); !text.empty()) ctx.ui->AddReport(text);
}

UpdateApplied ApplyStagedUpdate(AppContext& ctx, const fs::path& stage) {
  UpdateApplied applied;
  std::error_code ec;
  // Left by an earlier update that unpacked into CFG/.
  fs::remove_all(ctx.cfg() / "regole", ec);

  std::vector<Planned> plan;
  std::vector<fs::path> notes, message_files, tool_members;
  fs::path catalogue_marker, tools_folder;
  std::vector<fs::path> files;
  std::vector<std::string> left_out;
  // All regular files are collected before anything is decided; a failed walk returns with only
  // `reason` set and nothing written.
  for (auto it = fs::recursive_directory_iterator(stage, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  if (ec) {
    applied.reason = "cannot read " + stage.string();
    return applied;
  }
  // Sorting makes the plan order, and so the order of copies, renames and notes, the same on every
  // run.
  std::sort(files.begin(), files.end());

  for (const auto& file : files) {
    // Example: "QIX/QIX.xml" gives top "qix" and rest "QIX.xml"; a file at the stage root such as
    // "readme.txt" has an empty rest.
    const fs::path rel = file.lexically_relative(stage);
    const std::string top = Lower(rel.begin()->string());
    fs::path rest;
    for (auto part = std::next(rel.begin()); part != rel.end(); ++part) rest /= *part;
    // An installed program's translations and tools archive are its package's, read-only.
    if (ctx.layout.installed() && !rest.empty() && (top == "languages" || top == "velmo_1")) {
      // Each left-out folder is logged once, however many of its files were skipped.
      if (std::find(left_out.begin(), left_out.end(), top) == left_out.end()) left_out.push_back(top);
      continue;
    }
    // NOLINTNEXTLINE(bugprone-branch-clone): a top-level file goes to CFG/ even when named like a folder below
    if (rest.empty()) {
      plan.push_back({file, ctx.cfg() / rel, {}});
    } else if (top == Lower(kUpdateCatalogueFolder)) {
      plan.push_back({file, ctx.cfg() / rest, {}});
      // Only a file directly under QIX/ whose name matches kServiceFile, compared
      // case-insensitively, becomes the date marker.
      if (Lower(rest.string()) == Lower(kServiceFile)) catalogue_marker = ctx.cfg() / rest;
      applied.catalogue = true;
      if (Lower(rest.string()) == Lower(kDerivatesFile)) applied.derivates = true;
    } else if (top == "languages") {
      plan.push_back({file, ctx.layout.Languages() / rest, {}});
      applied.languages = true;
    } else if (top == "velmo_1") {
      // Keeps the staged folder's own spelling, since it becomes 7-Zip's working directory.
      tools_folder = stage / *rel.begin();
      fs::path member = rest;
      // The ".ex3" member is renamed on disk in the stage and in the member list, so 7-Zip finds
      // it under the ".exe" name it is stored as.
      if (Lower(member.extension().string()) == ".ex3") {
        fs::path renamed = file;
        renamed.replace_extension(".exe");
        fs::rename(file, renamed, ec);
        if (ec) {
          applied.reason = "cannot prepare the tools archive member " + rest.string();
          return applied;
        }
        member.replace_extension(".exe");
      }
      tool_members.push_back(member);
    } else if (top == "regole") {
      const std::string ext = Lower(file.extension().string());
      if (ext == ".xml") continue;
      if (ext == ".inc")
        notes.push_back(file);
      else if (ext == ".ini")
        message_files.push_back(file);
      else
        plan.push_back({file, ctx.program_folder / file.filename(), {}});
    } else {
      plan.push_back({file, ctx.cfg() / rel, {}});
    }
  }
  for (const auto& part : left_out)
    ctx.log.WriteLog("Update: " + part + "/ left out: the installed program's own files come with its package");
  // A second pass catches catalogue files that reach CFG/ directly, such as a root-level file
  // named "qix….xml". Such a file becomes the marker only when QIX/ supplied none.
  for (const auto& p : plan) {
    const std::string name = Lower(p.dest.filename().string());
    if (p.dest.parent_path() == ctx.cfg() && name.rfind("qix", 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".xml") == 0) {
      applied.catalogue = true;
      if (name == Lower(kDerivatesFile)) applied.derivates = true;
      if (name == Lower(kServiceFile) && catalogue_marker.empty()) catalogue_marker = p.dest;
    }
  }

  // Removes every temporary already assigned, including one whose copy failed partway, and logs
  // why nothing was applied. `ok` stays false.
  auto discard = [&](const std::string& reason) {
    std::error_code ignore;
    for (const auto& p : plan)
      if (!p.temporary.empty()) fs::remove(p.temporary, ignore);
    applied.reason = reason;
    ctx.log.WriteLog("Update not applied: " + reason);
    return applied;
  };

  // The work folder sits beside the stage. Its cleanup runs on every return, success included, by
  // which time the rebuilt copy has been copied to its temporary.
  const fs::path work = stage.string() + ".tools";
  struct WorkCleanup {
    fs::path folder;
    ~WorkCleanup() {
      std::error_code ignore;
      fs::remove_all(folder, ignore);
    }
  } work_cleanup{work};
  if (!tool_members.empty()) {
    auto rebuilt = RebuildToolsArchive(ctx, tools_folder, tool_members, work);
    if (!rebuilt) return discard("the tools archive could not be rebuilt");
    // The rebuilt archive joins the plan like any other file, so it is placed by the same
    // copy-then-rename steps.
    plan.push_back({*rebuilt, ctx.layout.ToolsArchive(), {}});
    applied.tools = true;
  }

  // Write every new file beside its destination; nothing is replaced yet.
  for (auto& p : plan) {
    // The temporary is assigned before copying, so `discard` removes a partly written file too.
    p.temporary = TemporaryBeside(p.dest);
    fs::create_directories(p.dest.parent_path(), ec);
    if (ec || !fs::copy_file(p.source, p.temporary, fs::copy_options::overwrite_existing, ec) || ec)
      return discard("cannot write " + p.temporary.string());
  }

  // The old time is read after all copies and before any rename. `had_marker` is false when the
  // marker did not exist yet, and then only whether it can be read afterwards is checked.
  const bool check_marker = !catalogue_marker.empty();
  const auto old_marker_time = fs::last_write_time(catalogue_marker, ec);
  const bool had_marker = check_marker && !ec;
  if (check_marker) ctx.log.WriteLog("OLD date QIX.xml = " + FileDate(catalogue_marker));

  // Every file is written: put them in place.
  bool all_renamed = true;
  // A failed rename does not stop the loop: that file's temporary is removed, the rest are still
  // placed, and the update can end partly applied with `ok` false.
  for (const auto& p : plan) {
    fs::rename(p.temporary, p.dest, ec);
    if (ec) {
      all_renamed = false;
      ctx.log.WriteCriticalLog("Update: cannot replace " + p.dest.string() + ": " + ec.message());
      fs::remove(p.temporary, ec);
    } else {
      applied.written.push_back(p.dest);
    }
  }

  if (check_marker) {
    ctx.log.WriteLog("New date QIX.xml = " + FileDate(catalogue_marker));
    const auto new_marker_time = fs::last_write_time(catalogue_marker, ec);
    // The error appears when the new time cannot be read, when it is not later than the old one,
    // or when any rename failed.
    if (ec || (had_marker && new_marker_time <= old_marker_time) || !all_renamed)
      ctx.ui->Message(MessageKind::Error, "",
                      FormatRs(rsupdcannotcreate, "%s", {"QIX files"},
                               "ERROR: Something is preventing VELMO to create QIX files. Maybe is the antivirus or a "
                               "firewall!",
                               &ctx.log));
  }

  // The maker's notes and messages: shown as text, nothing in them runs.
  if (!notes.empty()) ctx.ui->ClearReport();
  for (const auto& note : notes) {
    std::ifstream in(note);
    for (std::string line; std::getline(in, line);) {
      // Strips the CR that CRLF files leave after getline, so each report line holds only its
      // text.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ctx.ui->AddReport(line);
    }
  }
  for (const auto& message : message_files) ShowUpdateMessageFile(ctx, message);

  applied.ok = all_renamed;
  if (!all_renamed) applied.reason = "some files could not be replaced";
  return applied;
}

}  // namespace velmo
