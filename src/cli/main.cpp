#include <iostream>

#include "cli/cli.h"
#include "cli/help_groups.h"

namespace velmo::cli {

std::vector<Registrar>& Registrars() {
  static std::vector<Registrar> registrars;
  return registrars;
}

FolderLayout Globals::Layout() const { return FolderLayoutOfThisProcess(home); }

namespace {

int RunCli(int argc, char** argv) {
  CLI::App app{"VELMO: builds multiboot USB sticks and ISO images", "velmo-cli"};
  app.require_subcommand(1);
  // The global options are taken after the command too ("velmo-cli build-iso --yes").
  app.fallthrough();
  app.footer(kExitCodesHelp);
  Globals globals;
  app.add_option(
      "--home", globals.home,
      "program folder (default: VELMO_HOME, else the executable's folder, else the installed program's folders)");
  app.add_flag("--yes,-y", globals.yes, "answer Yes to every question");
  auto* quiet = app.add_flag("--quiet,-q", globals.quiet, "no progress: only messages and what failed");
  auto* json = app.add_flag("--json", globals.json,
                            "one JSON event per line on standard output (builds: start, progress, entry, end)");
  app.add_flag("--verbose,-v", globals.verbose,
               "tools' own output (7-Zip ...) on the screen too; it is always in the log");
  quiet->excludes(json);
  std::function<int()> run;
  for (auto& registrar : Registrars()) registrar(app, globals, run);
  GroupCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int rc = app.exit(e);
    return rc == 0 ? kDone : kUsage;
  }
  globals.ui.yes = globals.yes;
  globals.ui.quiet = globals.quiet;
  globals.ui.json = globals.json;
  globals.ui.verbose = globals.verbose;
  if (!run) return kUsage;
  return run();
}

}  // namespace

}  // namespace velmo::cli

int main(int argc, char** argv) {
  // What a command throws, and what escapes the command table's making or its parse
  // (CLI11 raises other errors than ParseError), ends here, not in std::terminate.
  try {
    return velmo::cli::RunCli(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "velmo-cli: " << e.what() << "\n";
    return velmo::cli::kFailed;
  }
}
