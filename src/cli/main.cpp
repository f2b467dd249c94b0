#include <algorithm>
#include <cctype>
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

// The edit distance of two words, case aside.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The commands of `level` that `typed` is most likely a slip of: the start of their
// name, else those fewest letters off (a few at most); by name, at most three.
std::vector<std::string> ClosestCommands(const CLI::App& level, const std::string& typed) {
  std::vector<std::pair<size_t, std::string>> near;
  for (const CLI::App* command : level.get_subcommands([](const CLI::App*) { return true; })) {
    const std::string& name = command->get_name();
    if (name.empty()) continue;  // an option group
    const size_t distance = Distance(typed, name);
    const bool start = typed.size() >= 2 && name.compare(0, typed.size(), typed) == 0;
    if (distance <= std::max<size_t>(2, name.size() / 3) || start) near.emplace_back(start ? 0 : distance, name);
  }
  std::sort(near.begin(), near.end());
  std::vector<std::string> names;
  for (size_t i = 0; i < near.size() && i < 3 && near[i].first == near[0].first; ++i) names.push_back(near[i].second);
  return names;
}

const CLI::App* CommandNamed(const CLI::App& level, const std::string& word) {
  for (const CLI::App* command : level.get_subcommands([](const CLI::App*) { return true; }))
    if (command->check_name(word)) return command;
  return nullptr;
}

// When the words typed name no command where one is expected ("velmo-cli buld-iso",
// "velmo-cli downloads strat"): what was wrong, the closest commands and where the list
// is. Empty when the command words are right (the parse error is about something else).
std::string MistypedCommand(const CLI::App& app, int argc, char** argv) {
  const CLI::App* level = &app;
  std::string path = "velmo-cli";
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.size() > 1 && word[0] == '-') {
      // An option's value is no command: skip it.
      if (word.find('=') != std::string::npos || word.rfind("--", 0) != 0) continue;
      for (const CLI::App* at = level; at; at = at->get_parent())
        if (const CLI::Option* option = at->get_option_no_throw(word)) {
          if (option->get_items_expected_min() > 0) ++i;
          break;
        }
      continue;
    }
    if (const CLI::App* next = CommandNamed(*level, word)) {
      level = next;
      path += " " + next->get_name();
      continue;
    }
    // A word where the level takes words of its own (an entry's ID, a file) is one of them.
    const auto words = level->get_options([](const CLI::Option* option) { return option->get_positional(); });
    if (!words.empty() || level->get_subcommands([](const CLI::App* c) { return !c->get_name().empty(); }).empty())
      return {};
    std::string text = path + ": \"" + word + "\" is not a command";
    const std::vector<std::string> near = ClosestCommands(*level, word);
    for (size_t n = 0; n < near.size(); ++n)
      text += (n == 0 ? "; did you mean " : n + 1 == near.size() ? " or " : ", ") + path + " " + near[n];
    text += near.empty() ? ".\n" : "?\n";
    return text + "Run " + path + " --help for the commands.\n";
  }
  return {};
}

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
    if (const std::string mistyped = MistypedCommand(app, argc, argv); !mistyped.empty()) {
      std::cerr << mistyped;
      return kUsage;
    }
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
