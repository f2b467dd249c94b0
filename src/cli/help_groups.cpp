/*
 * Gives each top-level command of the CLI11 app a help heading, taken from a fixed table of
 * command names, so `--help` lists the commands in themed sections. It only visits the commands
 * that exist when it is called, so it must run after every registrar has added its commands.
 */
#include "cli/help_groups.h"

#include <map>
#include <string>

namespace velmo::cli {

void GroupCommands(CLI::App& app) {
  // Commands that share the same heading text end up under one heading, so a misspelled heading
  // string would split a section in two.
  static const std::map<std::string, const char*> kGroups = {
      {"list", "Catalogue and selection"},
      {"assign", "Catalogue and selection"},
      {"unassign", "Catalogue and selection"},
      {"select", "Catalogue and selection"},
      {"deselect", "Catalogue and selection"},
      {"selection", "Catalogue and selection"},
      {"rename", "Catalogue and selection"},
      {"entry", "Your own entries"},
      {"windows-copy", "Your own entries"},
      {"useful", "Your own entries"},
      {"build-iso", "Building and sticks"},
      {"build-usb", "Building and sticks"},
      {"update-menu", "Building and sticks"},
      {"uninstall", "Building and sticks"},
      {"installed", "Building and sticks"},
      {"format-persistence", "Building and sticks"},
      {"drives", "Building and sticks"},
      {"format", "Building and sticks"},
      {"fix-bootsect", "Building and sticks"},
      {"efi", "Menus and UEFI"},
      {"uefi-loader", "Menus and UEFI"},
      {"extra", "Menus and UEFI"},
      {"download", "Downloads"},
      {"downloads", "Downloads"},
      {"test-link", "Downloads"},
      {"verify-links", "Downloads"},
      {"hash", "Image tools"},
      {"integrity", "Image tools"},
      {"test-iso", "Image tools"},
      {"test-usb", "Image tools"},
      {"burner", "Image tools"},
      {"burn", "Image tools"},
      {"erase", "Image tools"},
      {"settings", "Settings, logs and report"},
      {"set", "Settings, logs and report"},
      {"reset-settings", "Settings, logs and report"},
      {"delete-logs", "Settings, logs and report"},
      {"report", "Settings, logs and report"},
      {"delete-temp", "Settings, logs and report"},
      {"check", "Program"},
      {"completion", "Program"},
      {"strings", "Program"},
      {"version", "Program"},
      {"update", "Program"},
      {"update-key", "Program"},
      {"catalogue", "Program"},
  };
  // The empty filter returns every subcommand of this level only; nested subcommands keep whatever
  // group they already have.
  for (CLI::App* command : app.get_subcommands({})) {
    auto it = kGroups.find(command->get_name());
    // A name that is not in the table leaves the command under CLI11's default heading.
    if (it != kGroups.end()) command->group(it->second);
  }
}

}  // namespace velmo::cli
