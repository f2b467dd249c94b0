#pragma once
// velmo-cli: the core driven from a terminal. Each file of this folder registers its
// sub-commands with VELMO_CLI_COMMANDS; main() parses and runs the chosen one.
// Exit codes: 0 done, 1 failed (a build: the medium was not made), 2 usage, 3 a build
// made its medium but some entries failed (they were rolled back), 130 cancelled
// (Ctrl+C or SIGTERM; the target was put back).

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/folder_layout.h"
#include "app/ui_port.h"

namespace velmo::cli {

class StatusArea;

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2, kEntriesFailed = 3, kCancelled = 130 };

// The exit codes as --help shows them.
inline constexpr const char* kExitCodesHelp =
    "Exit codes: 0 done; 1 failed (for a build: the medium was not made, a stick is left as it was); "
    "2 wrong usage; 3 the medium was made but some entries failed (each was rolled back; the report names them); "
    "130 cancelled by Ctrl+C or SIGTERM (the running tool was stopped, the target put back as it was).";

// The terminal's UiPort: messages on stderr, status and report lines on stdout (a text
// the window shows both in its status and its report is one line here; paths with "/"),
// questions read from the terminal (or answered Yes with --yes, No without a terminal).
class TerminalUi : public UiPort {
 public:
  bool yes = false;    // --yes: every question answered Yes
  bool quiet = false;  // no status or progress lines
  bool json = false;   // standard output carries JSON events only
  bool verbose = false;
  // The live status area of a build on a terminal: cleared before anything is printed,
  // drawn again after.
  StatusArea* area = nullptr;
  void Message(MessageKind kind, const std::string& title, const std::string& text) override;
  bool Question(const std::string& title, const std::string& text) override;
  std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) override;
  std::optional<std::string> ChooseFile(const std::string& title, const std::string& start,
                                        const std::string& filter) override;
  void SetStatus(int panel, const std::string& text) override;
  void SetStatusLabel(const std::string& text) override;
  void AddReport(const std::string& line) override;
  void ClearReport() override {}
  void SetProgress(int bar, std::int64_t position, std::int64_t max) override;

 private:
  // Prints a status (report false) or report line unless it repeats the line before.
  void PrintLine(const std::string& text, bool report);
  std::int64_t last_percent_[3] = {-1, -1, -1};
  std::mutex print_mutex_;
  std::string last_key_;           // the words of the last line printed
  bool last_from_status_ = false;  // and whether it was a status
};

// Options shared by every sub-command.
struct Globals {
  std::string home;  // --home DIR (or VELMO_HOME); empty: the executable's folder or the installed layout
  bool yes = false;
  bool verbose = false;  // --verbose: tools' own output on the screen too
  bool quiet = false;    // --quiet: only messages and what failed
  bool json = false;     // --json: one JSON event per line
  TerminalUi ui;
  // Where the files are (app/folder_layout.h): --home, VELMO_HOME or the executable's place.
  FolderLayout Layout() const;
};

// A sub-command registrar: adds its sub-commands to the app; each sets its callback to
// store the command to run in `run` (returning an exit code).
using Registrar = std::function<void(CLI::App& app, Globals& globals, std::function<int()>& run)>;
std::vector<Registrar>& Registrars();

struct RegisterCommands {
  explicit RegisterCommands(Registrar r) { Registrars().push_back(std::move(r)); }
};

#define VELMO_CLI_CONCAT2(a, b) a##b
#define VELMO_CLI_CONCAT(a, b) VELMO_CLI_CONCAT2(a, b)
#define VELMO_CLI_COMMANDS(fn) \
  static ::velmo::cli::RegisterCommands VELMO_CLI_CONCAT(velmo_cli_reg_, __LINE__) { fn }

}  // namespace velmo::cli

namespace velmo {
struct Session;
}

namespace velmo::cli {

// Runs the start-up sequence on the program folder; nullptr (with the exit code in
// `exit_code`) when the program must end.
std::unique_ptr<Session> StartSession(Globals& globals, int& exit_code);

// Makes `command` run `body` on a started session when it is chosen; when the start-up
// ends the program, its exit code is the command's.
void RunInSession(CLI::App* command, Globals& globals, std::function<int()>& run, std::function<int(Session&)> body);

}  // namespace velmo::cli
