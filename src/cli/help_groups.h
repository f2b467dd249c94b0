#pragma once
// The headings under which `velmo-cli --help` lists the commands.

#include <CLI/CLI.hpp>

namespace velmo::cli {

// Puts every registered top-level command under its heading; a command the table does
// not know stays under CLI11's own heading.
void GroupCommands(CLI::App& app);

}  // namespace velmo::cli
