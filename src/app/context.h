#pragma once
// What every core operation is given: the program folder, the working directory (where
// the start-up checks look for CFG/), the logs, the settings file, the person's port
// and the catalogue key. One per running program; tests make their own.

#include <filesystem>
#include <string>

#include "app/log.h"
#include "app/settings.h"
#include "app/ui_port.h"

namespace velmo {

inline constexpr const char* kProgramTitle = "VELMO";

struct AppContext {
  AppContext(const std::filesystem::path& program_folder, UiPort& ui_port)
      : program_folder(program_folder),
        working_dir(program_folder),
        log(program_folder),
        settings(program_folder / "CFG" / "VELMO.ini"),
        ui(&ui_port) {}

  std::filesystem::path cfg() const { return program_folder / "CFG"; }
  std::filesystem::path tools() const { return program_folder / "tools"; }

  std::filesystem::path program_folder;  // ProgramFolder
  std::filesystem::path working_dir;     // the process's working directory
  Log log;
  Settings settings;
  UiPort* ui;
  std::string catalogue_key;                    // CatalogueKey, derived at start-up
  std::string program_version = VELMO_VERSION;  // ProgramVersion

  // Mirrored from the settings file by LoadConfig.
  std::filesystem::path iso_folder;   // IsoFolder
  std::filesystem::path temp_folder;  // TempFolder
};

}  // namespace velmo
