#pragma once
// The built velmo-cli run on a program folder, as a person would run it from a terminal.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace velmo {

// Copies the built program folder to `home` as a first start finds it: no log, no
// temporary or tools folder, nothing selected or assigned by earlier runs.
void CopyBuiltProgramFolder(const std::filesystem::path& home);

// Runs `argv` with its output and errors merged (mtools' check of the disk geometry off,
// as the program sets it).
ProcessResult RunMerged(const std::vector<std::string>& argv, int timeout_ms = 300000);

// Runs the velmo-cli of a copied program folder as a person types it: "--home home
// --yes" and `args`, output merged.
ProcessResult RunCopiedCli(const std::filesystem::path& home, const std::vector<std::string>& args);

// The text of `path` on a stick image's partition (at 1 MiB), read with mtools.
std::string StickImageText(const std::filesystem::path& stick, const std::string& path);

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
