// velmo-cli commands of the window's File menu and list pop-up menus that change the
// catalogue's own texts, the assignments or the selection:
//   rename ID [--name N] [--help-text T]   "Rename" (own name and help text)
//   unassign ID                            "Remove ISO" (untick, forget the image)
//   selection all|save FILE|load FILE      "Select all ISOs availables", the saved lists
//   reset-settings                         "Reset settings"
//   delete-logs                            "Delete old logs"
//   report save [--stdin]                  "Save report" (the settings report, or lines read)

#include <filesystem>
#include <iostream>

#include "app/settings_report.h"
#include "catalogue/state_files.h"
#include "cli/cli.h"
#include "menus/extra_ini.h"
#include "menus/extra_menu.h"
#include "shell/session.h"

namespace velmo::cli {
namespace {

namespace fs = std::filesystem;

// A single instance serves every command of this file and is filled by CLI11 while parsing. The
// option pointers let Rename tell whether --name or --help-text was given at all, since an empty
// value alone cannot say so.
struct Args {
  std::string id, name, help, file;
  bool from_stdin = false;
  CLI::Option* name_option = nullptr;
  CLI::Option* help_option = nullptr;
};

// The entry and the page it is listed on.
Software* Find(Session& session, const std::string& id, SoftwareList** page) {
  // The pages are searched in order, and the first entry with the ID wins. `page` is set only on a
  // hit. On a miss the error is printed here, so callers only return.
  for (int p = 0; p < CatalogueLists::kPages; ++p)
    for (Software& e : *session.lists.Page(p))
      if (e.ID == id) {
        if (page) *page = session.lists.Page(p);
        return &e;
      }
  std::cerr << "velmo-cli: no catalogue entry " << id << "\n";
  return nullptr;
}

int Rename(Session& session, const Args& a) {
  SoftwareList* page = nullptr;
  Software* entry = Find(session, a.id, &page);
  if (!entry) return kFailed;
  // An unknown ID has already failed with kFailed, so this usage check is only reached for an
  // existing entry.
  if (a.name_option->count() == 0 && a.help_option->count() == 0) {
    std::cerr << "velmo-cli: give --name, --help-text or both\n";
    return kUsage;
  }
  if (a.name_option->count() > 0) {
    if (a.name.empty()) {
      std::cerr << "velmo-cli: the name cannot be empty\n";
      return kFailed;
    }
    // The new name must differ from every other entry's name on the same page only. The same name
    // on another page is accepted, and the comparison is case-sensitive.
    for (const Software& other : *page)
      if (other.ID != entry->ID && other.Name == a.name) {
        std::cerr << "velmo-cli: Error changing name: " << a.name << " is already the name of " << other.ID << "\n";
        return kFailed;
      }
    entry->Name = a.name;
  }
  // An empty --help-text is allowed and clears the help text, unlike an empty name.
  if (a.help_option->count() > 0) entry->TextHelp = a.help;
  if (!StoreNameAndHelp(session.ctx, *entry)) {
    std::cerr << "velmo-cli: iso_loaded.xml could not be written\n";
    return kFailed;
  }
  // On success the ID, name and help text are printed, tab-separated.
  std::cout << entry->ID << "\t" << entry->Name << "\t" << entry->TextHelp << "\n";
  return kDone;
}

int Unassign(Session& session, const Args& a) {
  Software* entry = Find(session, a.id, nullptr);
  if (!entry) return kFailed;
  // An entry without an image fails without touching the selection.
  if (entry->IsoPath.empty()) {
    std::cerr << "velmo-cli: " << a.id << " has no image assigned\n";
    return kFailed;
  }
  // A ticked entry is unticked before its image is forgotten. An unticked one only loses its
  // image.
  if (session.selection.IsSelected(a.id)) session.selection.Uncheck(*entry);
  session.selection.RemoveImage(*entry);
  return kDone;
}

int SaveReport(Session& session, const Args& a) {
  std::vector<std::string> lines;
  if (a.from_stdin) {
    // With --stdin, every line up to end of input is kept unchanged; empty input gives an empty
    // list to SaveReport.
    for (std::string line; std::getline(std::cin, line);) lines.push_back(line);
  } else {
    SelectedSizes sizes;
    // Of the selected sizes, only the personal files size is filled, from the extra ini file.
    sizes.personal_files = PersonalFilesSize(ExtraIniPath(session.ctx));
    lines = SettingsReport(session.ctx, session.config.marks.MenuUSBEFI, sizes);
  }
  fs::path file = session.ctx.log.SaveReport(lines);
  // SaveReport signals failure with an empty path. On success the saved file's path is printed.
  if (file.empty()) {
    std::cerr << "velmo-cli: the report could not be saved\n";
    return kFailed;
  }
  std::cout << file.string() << "\n";
  return kDone;
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  // Static because the callbacks run after Register returns. The rename, unassign, save and load
  // commands all fill this same object, each through its own options.
  static Args args;

  auto* rename = app.add_subcommand("rename", "give an entry its own name and help text (iso_loaded.xml)");
  rename->add_option("ID", args.id)->required();
  args.name_option = rename->add_option("--name", args.name, "the name shown in lists and menus");
  args.help_option = rename->add_option("--help-text", args.help, "the help text of its menu line");
  RunInSession(rename, globals, run, [](Session& s) { return Rename(s, args); });

  auto* unassign = app.add_subcommand("unassign", "forget the image assigned to an entry (unticks it)");
  unassign->add_option("ID", args.id)->required();
  RunInSession(unassign, globals, run, [](Session& s) { return Unassign(s, args); });

  auto* selection = app.add_subcommand("selection", "the selection as a whole: select all, saved lists");
  selection->require_subcommand(1);
  auto* all = selection->add_subcommand("all", "\"Select all ISOs availables\": tick every entry with an image");
  RunInSession(all, globals, run, [](Session& s) {
    s.selection.SelectAll();
    for (const Software& e : s.selection.SelectedList) std::cout << e.ID << "\t" << e.Name << "\n";
    return kDone;
  });
  auto* save = selection->add_subcommand("save", "save the selected entries as a list");
  save->add_option("FILE", args.file)->required();
  RunInSession(save, globals, run, [](Session& s) -> int {
    // An empty selection is refused before anything is written.
    if (s.selection.SelectedList.empty()) {
      std::cerr << "velmo-cli: nothing is selected\n";
      return kFailed;
    }
    // A relative FILE is made absolute against the current directory.
    return s.selection.SaveList(fs::absolute(args.file)) ? kDone : kFailed;
  });
  auto* load = selection->add_subcommand("load", "replace the selection with a saved list");
  // CLI::ExistingFile rejects, at parse time, a path that is not an existing file.
  load->add_option("FILE", args.file)->required()->check(CLI::ExistingFile);
  RunInSession(load, globals, run, [](Session& s) {
    // The outcome of LoadList is not looked at. The command prints whatever is selected afterwards
    // and exits kDone.
    s.selection.LoadList(fs::absolute(args.file));
    for (const Software& e : s.selection.SelectedList) std::cout << e.ID << "\t" << e.Name << "\n";
    return kDone;
  });

  auto* reset = app.add_subcommand("reset-settings", "\"Reset settings\": first-run settings, nothing selected");
  RunInSession(reset, globals, run, [](Session& s) {
    // The settings are reset with the current personal files size, and only then is every entry
    // unticked.
    s.config.ResetSettings(s.ctx, PersonalFilesSize(ExtraIniPath(s.ctx)));
    s.selection.DeselectAll();
    std::cout << "settings reseted\n";
    return kDone;
  });

  auto* logs = app.add_subcommand("delete-logs", "\"Delete old logs\": every log of the log folder but today's");
  RunInSession(logs, globals, run, [](Session& s) {
    s.ctx.log.DeleteAllLogs();
    std::cout << "old logs deleted\n";
    return kDone;
  });

  auto* report = app.add_subcommand("report", "the report");
  report->require_subcommand(1);
  auto* report_save =
      report->add_subcommand("save", "save the settings report (or lines read with --stdin) as log_report*.txt");
  report_save->add_flag("--stdin", args.from_stdin, "save the lines read from standard input");
  RunInSession(report_save, globals, run, [](Session& s) { return SaveReport(s, args); });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
