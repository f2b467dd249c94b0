// velmo-cli check [--target DIR]   "Check elementary actions"
// velmo-cli delete-temp            "Delete temporary files"
//
// Both need the program folder and its settings (TempFolder, IsoFolder), not the
// catalogue, so they load the settings without the whole start-up.

#include <iostream>
#include <memory>

#include "app/config.h"
#include "app/context.h"
#include "app/delete_temp.h"
#include "app/elementary_check.h"
#include "cli/cli.h"

namespace velmo::cli {
namespace {

std::unique_ptr<AppContext> ToolContext(Globals& globals) {
  auto ctx = std::make_unique<AppContext>(globals.Layout(), globals.ui);
  ctx->working_dir = ctx->program_folder;
  Config config;
  config.LoadConfig(*ctx);
  return ctx;
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  static std::string target;
  auto* check = app.add_subcommand("check", "check elementary actions: files, target and external tools");
  check->add_option("--target", target, "root of the chosen target volume (a mounted folder)");
  check->callback([&globals, &run] {
    run = [&globals]() -> int {
      auto ctx = ToolContext(globals);
      std::optional<std::filesystem::path> chosen;
      if (!target.empty()) chosen = std::filesystem::absolute(target);
      auto result = CheckElementaryActions(*ctx, chosen);
      return result.ok ? kDone : kFailed;
    };
  });

  auto* del = app.add_subcommand("delete-temp", "delete the temporary files and unfinished downloads");
  del->callback([&globals, &run] {
    run = [&globals]() -> int {
      auto ctx = ToolContext(globals);
      auto outcome = DeleteTemporaryFiles(*ctx);
      for (const auto& file : outcome.downloads_deleted) std::cout << "deleted " << file.string() << "\n";
      return outcome.temp_emptied ? kDone : kFailed;
    };
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
