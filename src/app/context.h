#pragma once
// What every core operation is given: the folders (app/folder_layout.h), the working
// directory (where the start-up checks look for CFG/), the logs, the settings file, the
// person's port and the catalogue key. One per running program; tests make their own.

#include <filesystem>
#include <string>
#include <utility>

#include "app/folder_layout.h"
#include "app/log.h"
#include "app/settings.h"
#include "app/ui_port.h"

namespace velmo {

inline constexpr const char* kProgramTitle = "VELMO";

struct AppContext {
  // A portable program folder: everything in `program_folder`.
  AppContext(const std::filesystem::path& program_folder, UiPort& ui_port)
      : AppContext(FolderLayout::Portable(program_folder), ui_port) {}
  AppContext(FolderLayout folders, UiPort& ui_port)
      : layout(std::move(folders)),
        program_folder(layout.program),
        working_dir(layout.program),
        log(Log::InFolder(layout.logs)),
        settings(layout.SettingsFile()),
        ui(&ui_port) {}

  std::filesystem::path cfg() const { return layout.catalogue; }
  std::filesystem::path tools() const { return layout.tools; }

  FolderLayout layout;
  std::filesystem::path program_folder;  // ProgramFolder (layout.program)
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
