#pragma once
// The built velmo-cli run on a program folder, as a person would run it from a terminal.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace velmo {

// Runs `program` (the built velmo-cli unless given) with "--home home" and `args`.
ProcessResult RunVelmoCli(const std::filesystem::path& home, std::vector<std::string> args,
                          LaunchMode mode = LaunchMode::ReadHidden, const std::filesystem::path& program = {});

// What a run on a terminal printed and how it ended.
struct TerminalRun {
  std::string output;
  bool pressed = false;  // Ctrl+C was typed
  int status = 0;        // as waitpid gives it
};

// Runs `argv` on a pseudo-terminal and types Ctrl+C (which the terminal turns into
// SIGINT) once the output shows `prompt`.
TerminalRun RunOnTerminalPressingCtrlC(std::vector<std::string> argv, const std::string& prompt);

}  // namespace velmo
