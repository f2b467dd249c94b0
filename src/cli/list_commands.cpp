#include <iostream>

#include "cli/cli.h"
#include "shell/startup.h"

namespace velmo::cli {

std::unique_ptr<Session> StartSession(Globals& globals, int& exit_code) {
  auto session = std::make_unique<Session>(globals.ProgramFolder(), globals.ui);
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

namespace {

void PrintList(std::ostream& out, const char* tab, const SoftwareList& list) {
  for (const auto& e : list) {
    out << tab << "\t" << e.ID << "\t" << e.Name << "\t" << e.Version << "\t" << e.NameISO << "\t"
        << (e.IsoFile.empty() ? "-" : e.ImagePath()) << "\n";
  }
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  auto* list = app.add_subcommand("list", "start up and list every catalogue entry");
  static bool json = false;
  list->add_flag("--json", json, "print JSON");
  list->callback([&globals, &run] {
    run = [&globals]() -> int {
      int rc = kDone;
      auto session = StartSession(globals, rc);
      if (!session) return rc;
      std::cout << "tab\tID\tname\tversion\timage name\tassigned image\n";
      PrintList(std::cout, "Antivirus", session->antivirus);
      PrintList(std::cout, "Utility", session->utility);
      PrintList(std::cout, "Linux", session->linux);
      PrintList(std::cout, "Windows", session->windows);
      PrintList(std::cout, "Extra", session->extra);
      PrintList(std::cout, "Useful software", session->useful);
      return kDone;
    };
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
