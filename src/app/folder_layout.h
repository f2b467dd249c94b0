#pragma once
// Where the program keeps each kind of file. Two modes:
//
// portable   everything in one writable program folder (the build's build/velmo/, a copy
//            on a stick, --home DIR or VELMO_HOME): CFG/ (settings, catalogue, the user's
//            entries, state files), log/, tools/, Temp/, ISO/, VELMO_1 and languages/.
// installed  the program's own files are read from a read-only folder (<prefix>/share/velmo
//            beside <prefix>/bin, or a program folder this user may not write); each user's
//            files go where the XDG base directories say:
//              settings (VELMO.ini)                        $XDG_CONFIG_HOME/velmo
//              catalogue, own entries, state files (CFG/),
//              downloads (ISO/) and the other files the
//              program folder would hold                   $XDG_DATA_HOME/velmo
//              logs                                        $XDG_STATE_HOME/velmo
//              extracted tools (tools/), scratch (Temp/)   $XDG_CACHE_HOME/velmo
//            (defaults ~/.config, ~/.local/share, ~/.local/state, ~/.cache; a variable
//            that is empty or not an absolute path is ignored, as the XDG rules say).
//
// How the mode is chosen (ChooseFolderLayout):
//   1. --home DIR, else VELMO_HOME: portable, in that folder (relative to the current one).
//   2. The system does not name the executable's folder: portable, in the current folder.
//   3. No VELMO_1 beside the executable but ../share/velmo/VELMO_1 from its folder:
//      installed, with that share folder; whoever runs it (root too, who may write /usr).
//   4. The executable's folder may not be written: installed, reading that folder.
//   5. Otherwise portable, in the executable's folder.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmo {

enum class FolderMode { kPortable, kInstalled };

struct FolderLayout {
  FolderMode mode = FolderMode::kPortable;
  // ProgramFolder: the writable home of whatever has no more precise place below (the
  // default ISO/ folder, list files, the single-instance lock, update files, reports).
  // Installed: the user's data folder.
  std::filesystem::path program;
  std::filesystem::path resources;  // VELMO_1, the default catalogue CFG/, languages/
  std::filesystem::path settings;   // the folder of VELMO.ini
  std::filesystem::path catalogue;  // CFG: the catalogue, the user's entries, state files
  std::filesystem::path logs;
  std::filesystem::path tools;    // what is extracted from the tools archive
  std::filesystem::path scratch;  // the default temporary folder (USB/TempFolder)

  // Today's single program folder: every role inside `program_folder`.
  static FolderLayout Portable(const std::filesystem::path& program_folder);

  bool installed() const { return mode == FolderMode::kInstalled; }
  std::filesystem::path SettingsFile() const { return settings / "VELMO.ini"; }
  std::filesystem::path ToolsArchive() const { return resources / "VELMO_1"; }
  std::filesystem::path Languages() const { return resources / "languages"; }
  // The catalogue the program comes with, that seeds the user's (installed mode only;
  // empty when portable: there the program folder's CFG/ is the catalogue itself).
  std::filesystem::path PackagedCatalogue() const;
};

// What the choice looks at besides --home: the executable's folder, the current folder,
// the environment variables (VELMO_HOME, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_STATE_HOME, XDG_CACHE_HOME; an absent one is missing from the map), the home folder
// of the user's account (when HOME is unusable) and whether a folder may be written.
// Whether VELMO_1 lies somewhere is read from the file system.
struct LayoutEnvironment {
  std::filesystem::path executable_folder;  // empty: the system does not say
  std::filesystem::path current_folder;
  std::map<std::string, std::string> variables;
  std::filesystem::path account_home;
  std::function<bool(const std::filesystem::path&)> may_write;

  static LayoutEnvironment OfThisProcess();
};

FolderLayout ChooseFolderLayout(const std::string& home_option, const LayoutEnvironment& environment);

// The layout of this process: --home (empty when not given) and OfThisProcess().
FolderLayout FolderLayoutOfThisProcess(const std::string& home_option);

// Creates the user's folders of an installed layout (nothing for a portable one, whose
// start-up checks its folders as it always did).
void CreateUserFolders(const FolderLayout& layout);

// "Folders: portable" / "Folders: installed" and one line per kind of file, for the
// settings report of velmo-cli.
std::vector<std::string> FolderReport(const FolderLayout& layout);

}  // namespace velmo
