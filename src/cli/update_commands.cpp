// velmo-cli update [--force]          ask the update server and apply its answer
// velmo-cli update-key show|set KEY   the Ed25519 key update archives must be signed with

#include <iostream>

#include "app/context.h"
#include "app/language.h"
#include "cli/cli.h"
#include "shell/session.h"
#include "updates/update_command.h"
#include "updates/update_settings.h"

namespace velmo::cli {
namespace {

int Update(Session& session, bool force) {
  const auto& v = session.lists.versions;
  // RunUpdateCommand calls this with a processing result, which it ignores. It reads the
  // catalogues into the session again and derives the language anew from the context, so later
  // steps of the session see the updated files.
  auto reload = [&session](const ProcessUpdateResult&) {
    LoadCatalogues(session);
    session.language = UpdateLanguage(session.ctx);
  };
  UpdateCommandResult result =
      RunUpdateCommand(session.ctx, {v.derivates, v.antivirus, v.utility, v.linux, v.windows, v.useful}, force, reload);
  switch (result.outcome) {
    case UpdateCommandResult::kApplied:
      std::cout << "update applied\n";
      return kDone;
    case UpdateCommandResult::kText:
      // A text answer always exits kDone; the note is printed only when the answer says no update
      // is available.
      if (result.answer.no_update) std::cout << "no update available\n";
      return kDone;
    case UpdateCommandResult::kRefused:
      std::cerr << "velmo-cli: update refused: " << result.answer.refusal << "\n";
      return kFailed;
    case UpdateCommandResult::kNoAnswer:
      // An empty answer is a failure only when an error was recorded. Without an error it is
      // reported and exits kDone.
      if (!result.error.empty()) {
        std::cerr << "velmo-cli: update: " << result.error << "\n";
        return kFailed;
      }
      std::cout << "the update server sent nothing\n";
      return kDone;
  }
  // Reached only for an outcome value outside the four handled cases.
  return kFailed;
}

void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  auto* update = app.add_subcommand("update", "ask the update server for new catalogue files and apply the answer");
  static bool force = false;
  update->add_flag("--force", force, "ask for everything (\"Force Qix Updates\")");
  RunInSession(update, globals, run, [](Session& session) { return Update(session, force); });

  auto* key = app.add_subcommand("update-key", "the public key update archives must be signed with");
  // "update-key" needs exactly one of "show" or "set".
  key->require_subcommand(1);
  auto* show = key->add_subcommand("show", "print the update key (Update/PublicKey)");
  show->callback([&globals, &run] {
    run = [&globals]() -> int {
      AppContext ctx(globals.Layout(), globals.ui);
      std::cout << ReadUpdateSettings(ctx).public_key << "\n";
      return kDone;
    };
  });
  auto* set = key->add_subcommand("set", "store a new update key (base64 of a 32-byte Ed25519 public key)");
  static std::string value;
  set->add_option("key", value, "the public key")->required();
  set->callback([&globals, &run] {
    run = [&globals]() -> int {
      AppContext ctx(globals.Layout(), globals.ui);
      if (!WriteUpdatePublicKey(ctx, value)) {
        std::cerr << "velmo-cli: not an Ed25519 public key (base64 of 32 bytes), or the settings file cannot be "
                     "written\n";
        return kFailed;
      }
      // After storing, the key is printed as read back from the settings, not as it was typed.
      std::cout << ReadUpdateSettings(ctx).public_key << "\n";
      return kDone;
    };
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
