/*
 * Registers `version`; its run step prints the compiled-in VELMO_VERSION and returns kDone,
 * without loading settings or the catalogue.
 */
#include <iostream>

#include "app/resource_string.h"
#include "cli/cli.h"

namespace velmo::cli {
namespace {

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  auto* version = app.add_subcommand("version", "print the program version");
  version->callback([&run] {
    run = []() -> int {
      std::cout << "VELMO " << VELMO_VERSION << "\n";
      return kDone;
    };
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
