/*
 * Works out where each kind of file lives. ChooseFolderLayout reads a LayoutEnvironment, taken
 * either from OfThisProcess or built by a test. It returns either the portable layout, with every
 * role under one folder, or the installed one, whose user folders come from HOME and the XDG
 * variables through Installed and BaseFolder. CreateUserFolders and FolderReport then only read
 * the chosen layout.
 */
#include "app/folder_layout.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/this_process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Only these variables are copied into the environment map; Variable yields an empty string for
// any other or unset name.
constexpr const char* kLayoutVariables[] = {"VELMO_HOME",    "HOME",           "XDG_CONFIG_HOME",
                                            "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"};

std::string Variable(const LayoutEnvironment& environment, const std::string& name) {
  auto found = environment.variables.find(name);
  return found == environment.variables.end() ? std::string() : found->second;
}

// An XDG base folder: the variable when it holds an absolute path, else `fallback` under
// the user's home.
fs::path BaseFolder(const LayoutEnvironment& environment, const fs::path& home, const char* variable,
                    const char* fallback) {
  const fs::path value = Variable(environment, variable);
  // An empty or relative value is not absolute, so XDG_CONFIG_HOME="cfg" with home "/home/u" gives
  // "/home/u/.config".
  return value.is_absolute() ? value : home / fallback;
}

FolderLayout Installed(const fs::path& resources, const LayoutEnvironment& environment) {
  fs::path home = Variable(environment, "HOME");
  // A relative or unset HOME falls back to the account's home folder.
  if (!home.is_absolute()) home = environment.account_home;
  // No home at all (a service account without one): the user's folders start here.
  if (!home.is_absolute()) home = environment.current_folder;
  const fs::path data = BaseFolder(environment, home, "XDG_DATA_HOME", ".local/share") / "velmo";
  const fs::path cache = BaseFolder(environment, home, "XDG_CACHE_HOME", ".cache") / "velmo";
  FolderLayout layout;
  layout.mode = FolderMode::kInstalled;
  // The data folder doubles as the program folder, so downloads and other loose files share it
  // with CFG.
  layout.program = data.lexically_normal();
  layout.resources = resources.lexically_normal();
  layout.settings = (BaseFolder(environment, home, "XDG_CONFIG_HOME", ".config") / "velmo").lexically_normal();
  layout.catalogue = (data / "CFG").lexically_normal();
  layout.logs = (BaseFolder(environment, home, "XDG_STATE_HOME", ".local/state") / "velmo").lexically_normal();
  layout.tools = (cache / "tools").lexically_normal();
  layout.scratch = (cache / "Temp").lexically_normal();
  return layout;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

// Settings and catalogue share CFG, so VELMO.ini sits beside the catalogue; the given folder is
// used as is, without normalizing.
FolderLayout FolderLayout::Portable(const fs::path& program_folder) {
  FolderLayout layout;
  layout.program = program_folder;
  layout.resources = program_folder;
  layout.settings = program_folder / "CFG";
  layout.catalogue = program_folder / "CFG";
  layout.logs = program_folder / "log";
  layout.tools = program_folder / "tools";
  layout.scratch = program_folder / "Temp";
  return layout;
}

fs::path FolderLayout::PackagedCatalogue() const { return installed() ? resources / "CFG" : fs::path(); }

LayoutEnvironment LayoutEnvironment::OfThisProcess() {
  LayoutEnvironment environment;
  environment.executable_folder = ExecutableFolder();
  std::error_code ec;
  environment.current_folder = fs::current_path(ec);
  for (const char* name : kLayoutVariables)
    if (const char* value = std::getenv(name)) environment.variables[name] = value;
  environment.account_home = AccountHomeFolder();
  environment.may_write = [](const fs::path& folder) { return MayOpen(folder, true); };
  return environment;
}

FolderLayout ChooseFolderLayout(const std::string& home_option, const LayoutEnvironment& environment) {
  const fs::path& here = environment.current_folder;
  // A relative option is joined to the current folder, while an absolute one replaces it: in "/w",
  // "../p" gives "/p" and "/opt/v" stays "/opt/v".
  if (!home_option.empty()) return FolderLayout::Portable((here / home_option).lexically_normal());
  if (const std::string home = Variable(environment, "VELMO_HOME"); !home.empty())
    return FolderLayout::Portable((here / home).lexically_normal());
  const fs::path& folder = environment.executable_folder;
  if (folder.empty()) return FolderLayout::Portable(here);
  // <prefix>/bin/velmo-cli with <prefix>/share/velmo: the installed program, even for a
  // user who could write <prefix>/bin (root): a package's files are the package's.
  const fs::path share = folder.parent_path() / "share" / "velmo";
  // Example: an executable in "/usr/bin" looks for "/usr/share/velmo/VELMO_1".
  if (!Exists(folder / "VELMO_1") && Exists(share / "VELMO_1")) return Installed(share, environment);
  // Without a may_write test, the folder is taken as writable and the layout stays portable.
  if (environment.may_write && !environment.may_write(folder)) return Installed(folder, environment);
  return FolderLayout::Portable(folder);
}

FolderLayout FolderLayoutOfThisProcess(const std::string& home_option) {
  return ChooseFolderLayout(home_option, LayoutEnvironment::OfThisProcess());
}

void CreateUserFolders(const FolderLayout& layout) {
  if (!layout.installed()) return;
  std::error_code ec;
  // Creation errors are ignored, and the loop goes on with the next folder.
  for (const fs::path* folder :
       {&layout.program, &layout.settings, &layout.catalogue, &layout.logs, &layout.tools, &layout.scratch})
    fs::create_directories(*folder, ec);
}

std::vector<std::string> FolderReport(const FolderLayout& layout) {
  // Eight lines in a fixed order; SettingsFile adds VELMO.ini to the settings folder.
  return {
      std::string("Folders: ") + (layout.installed() ? "installed" : "portable"),
      "Program files (VELMO_1, languages): " + layout.resources.string(),
      "Settings file: " + layout.SettingsFile().string(),
      "Catalogue and state files: " + layout.catalogue.string(),
      "Downloads, lists and other files: " + layout.program.string(),
      "Logs: " + layout.logs.string(),
      "Extracted tools: " + layout.tools.string(),
      "Temporary files: " + layout.scratch.string(),
  };
}

}  // namespace velmo
