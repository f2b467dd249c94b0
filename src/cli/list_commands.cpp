/*
 * Holds the start-up wrapper that the catalogue commands use, and the `list` command built on it.
 * The parse callback only stores a closure in `run`. When that closure is called, it starts a
 * Session through RunStartup and passes the session to the command's body. A start-up that finds
 * the program already running, or that fails, returns kFailed without calling the body. `list`
 * walks every catalogue page and prints one row per entry, as tab-separated text or as a single
 * JSON array.
 */
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "shell/startup.h"

namespace velmo::cli {

// Returns the started session with exit_code set to kDone. When start-up reports AlreadyRunning or
// Failed, it returns nullptr with exit_code set to kFailed.
std::unique_ptr<Session> StartSession(Globals& globals, int& exit_code) {
  auto session = std::make_unique<Session>(globals.Layout(), globals.ui);
  // The program's relative look-ups (CFG/ of the start-up checks) go from its folder.
  session->ctx.working_dir = session->ctx.program_folder;
  switch (RunStartup(*session)) {
    case StartupOutcome::Run:
      exit_code = kDone;
      return session;
    case StartupOutcome::AlreadyRunning:
    case StartupOutcome::Failed:
      exit_code = kFailed;
      return nullptr;
  }
  return nullptr;
}

void RunInSession(CLI::App* command, Globals& globals, std::function<int()>& run, std::function<int(Session&)> body) {
  // body is moved into the parse callback and copied again into each `run` closure. globals and
  // run are captured by reference, so both must outlive the parse and the later call of run.
  command->callback([&globals, &run, body = std::move(body)] {
    run = [&globals, body]() -> int {
      int rc = kDone;
      auto session = StartSession(globals, rc);
      return session ? body(*session) : rc;
    };
  });
}

namespace {

// Indexed by page number, so its order must follow the page order of CatalogueLists, and it needs
// at least kPages names.
const char* const kPageNames[] = {"Antivirus", "Utility", "Linux", "Windows", "Extra", "Useful software"};

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  auto* list = app.add_subcommand("list", "start up and list every catalogue entry");
  // Static because CLI11 writes the flag during the parse, while the body reads it later, after
  // Register has returned.
  static bool json = false;
  list->add_flag("--json", json, "print JSON");
  RunInSession(list, globals, run, [](Session& session) -> int {
    nlohmann::json entries = nlohmann::json::array();
    if (!json) std::cout << "tab\tID\tname\tversion\timage name\tassigned image\tselected\n";
    for (int page = 0; page < CatalogueLists::kPages; ++page) {
      for (const auto& e : *session.lists.Page(page)) {
        // Selection is looked up by ID, so an ID that appears on two pages shows the same state in
        // both rows.
        const bool selected = session.selection.IsSelected(e.ID);
        if (json) {
          entries.push_back({{"tab", kPageNames[page]},
                             {"id", e.ID},
                             {"name", e.Name},
                             {"version", e.Version},
                             {"image_name", e.NameISO},
                             {"assigned", e.IsoFile.empty() ? nlohmann::json() : nlohmann::json(e.ImagePath())},
                             {"selected", selected}});
        } else {
          // An entry with no assigned image prints "-" here, and null in the JSON form.
          std::cout << kPageNames[page] << "\t" << e.ID << "\t" << e.Name << "\t" << e.Version << "\t" << e.NameISO
                    << "\t" << (e.IsoFile.empty() ? "-" : e.ImagePath()) << "\t" << (selected ? "yes" : "no") << "\n";
        }
      }
    }
    // Catalogue texts are not always valid UTF-8: such bytes are replaced, never fatal.
    if (json) std::cout << entries.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return kDone;
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
