/*
 * Checks ChooseFolderLayout, which picks portable or installed mode and seven folders from a
 * --home option, the executable folder, environment variables, the account home and the folders
 * the user may write. kCases is a table of inputs and expected results written with @ for a
 * temporary machine folder. The fixture builds that machine, replaces @ with its real path, and
 * turns a case into a LayoutEnvironment. Further tests check that an AppContext takes its
 * settings, log and tools paths from a layout, and that CreateUserFolders and FolderReport follow
 * the mode.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "app/folder_layout.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// A machine in a temporary folder ("@" in the table stands for it):
//   @/portable/         a program folder (VELMO_1 beside the executable)
//   @/usr/bin/          an installed prefix's executables, @/usr/share/velmo/VELMO_1
//   @/both/bin/         VELMO_1 beside the executable and in ../share/velmo
//   @/bare/             neither
//   @/home, @/account   HOME and the account's home folder
struct LayoutCase {
  // Serves as the SCOPED_TRACE label and as the key Case looks up; Case returns the first match,
  // so names must stay unique.
  const char* name;
  // Passed through At, so a leading @ makes it absolute; a relative value such as elsewhere
  // resolves against the current folder @/cwd, giving @/cwd/elsewhere in the first case.
  std::string home_option;
  const char* executable;  // "" when the system does not say
  std::map<std::string, std::string> variables;
  std::set<std::string> read_only;  // folders this user may not write
  FolderMode mode;
  // program, resources, settings, catalogue, logs, tools, scratch
  std::array<const char*, 7> folders;
};

// Only HOME is set, so every XDG folder falls back to its default under @/home.
const std::map<std::string, std::string> kXdgDefaults = {{"HOME", "@/home"}};
// Installed defaults in role order: data, config, state and cache sit under HOME, resources in the
// prefix's share/velmo, the catalogue is CFG inside data, and tools and Temp sit inside the cache
// folder.
const std::array<const char*, 7> kInstalledDefaults = {"@/home/.local/share/velmo", "@/usr/share/velmo",
                                                       "@/home/.config/velmo",      "@/home/.local/share/velmo/CFG",
                                                       "@/home/.local/state/velmo", "@/home/.cache/velmo/tools",
                                                       "@/home/.cache/velmo/Temp"};

// Rules the table encodes: --home beats VELMO_HOME, which beats the executable folder. Either
// option gives portable mode even on a read-only folder, and an empty VELMO_HOME counts as unset.
// A writable executable folder is portable unless VELMO_1 is found only in ../share/velmo, as for
// @/usr/bin. A read-only one is installed and reads its resources from that folder. An unknown
// executable folder falls back to the current folder. XDG values must be absolute to be used.
const LayoutCase kCases[] = {
    {"--home wins over VELMO_HOME and an installed prefix",
     "elsewhere",
     "@/usr/bin",
     {{"VELMO_HOME", "@/other"}, {"HOME", "@/home"}},
     {},
     FolderMode::kPortable,
     {"@/cwd/elsewhere", "@/cwd/elsewhere", "@/cwd/elsewhere/CFG", "@/cwd/elsewhere/CFG", "@/cwd/elsewhere/log",
      "@/cwd/elsewhere/tools", "@/cwd/elsewhere/Temp"}},
    {"--home on a folder this user may not write stays portable",
     "@/portable",
     "@/usr/bin",
     kXdgDefaults,
     {"@/portable"},
     FolderMode::kPortable,
     {"@/portable", "@/portable", "@/portable/CFG", "@/portable/CFG", "@/portable/log", "@/portable/tools",
      "@/portable/Temp"}},
    {"VELMO_HOME without --home",
     "",
     "@/usr/bin",
     {{"VELMO_HOME", "@/other"}, {"HOME", "@/home"}},
     {},
     FolderMode::kPortable,
     {"@/other", "@/other", "@/other/CFG", "@/other/CFG", "@/other/log", "@/other/tools", "@/other/Temp"}},
    {"an empty VELMO_HOME is no folder",
     "",
     "@/portable",
     {{"VELMO_HOME", ""}},
     {},
     FolderMode::kPortable,
     {"@/portable", "@/portable", "@/portable/CFG", "@/portable/CFG", "@/portable/log", "@/portable/tools",
      "@/portable/Temp"}},
    {"writable program folder with VELMO_1",
     "",
     "@/portable",
     kXdgDefaults,
     {},
     FolderMode::kPortable,
     {"@/portable", "@/portable", "@/portable/CFG", "@/portable/CFG", "@/portable/log", "@/portable/tools",
      "@/portable/Temp"}},
    {"VELMO_1 beside the executable wins over a share folder",
     "",
     "@/both/bin",
     kXdgDefaults,
     {},
     FolderMode::kPortable,
     {"@/both/bin", "@/both/bin", "@/both/bin/CFG", "@/both/bin/CFG", "@/both/bin/log", "@/both/bin/tools",
      "@/both/bin/Temp"}},
    {"writable folder without VELMO_1 anywhere stays portable",
     "",
     "@/bare",
     kXdgDefaults,
     {},
     FolderMode::kPortable,
     {"@/bare", "@/bare", "@/bare/CFG", "@/bare/CFG", "@/bare/log", "@/bare/tools", "@/bare/Temp"}},
    {"unknown executable folder: the current folder",
     "",
     "",
     kXdgDefaults,
     {},
     FolderMode::kPortable,
     {"@/cwd", "@/cwd", "@/cwd/CFG", "@/cwd/CFG", "@/cwd/log", "@/cwd/tools", "@/cwd/Temp"}},
    {"installed prefix, XDG variables unset",
     "",
     "@/usr/bin",
     kXdgDefaults,
     {"@/usr/bin", "@/usr/share/velmo"},
     FolderMode::kInstalled,
     kInstalledDefaults},
    {"root on a writable installed prefix is installed too",
     "",
     "@/usr/bin",
     kXdgDefaults,
     {},
     FolderMode::kInstalled,
     kInstalledDefaults},
    {"installed prefix, XDG variables set",
     "",
     "@/usr/bin",
     {{"HOME", "@/home"},
      {"XDG_CONFIG_HOME", "@/xdg/config"},
      {"XDG_DATA_HOME", "@/xdg/data"},
      {"XDG_STATE_HOME", "@/xdg/state"},
      {"XDG_CACHE_HOME", "@/xdg/cache"}},
     {},
     FolderMode::kInstalled,
     {"@/xdg/data/velmo", "@/usr/share/velmo", "@/xdg/config/velmo", "@/xdg/data/velmo/CFG", "@/xdg/state/velmo",
      "@/xdg/cache/velmo/tools", "@/xdg/cache/velmo/Temp"}},
    {"relative and empty XDG variables are ignored",
     "",
     "@/usr/bin",
     {{"HOME", "@/home"},
      {"XDG_CONFIG_HOME", "config"},
      {"XDG_DATA_HOME", ""},
      {"XDG_STATE_HOME", "./state"},
      {"XDG_CACHE_HOME", "@/xdg/cache"}},
     {},
     FolderMode::kInstalled,
     {"@/home/.local/share/velmo", "@/usr/share/velmo", "@/home/.config/velmo", "@/home/.local/share/velmo/CFG",
      "@/home/.local/state/velmo", "@/xdg/cache/velmo/tools", "@/xdg/cache/velmo/Temp"}},
    {"no usable HOME: the account's home folder",
     "",
     "@/usr/bin",
     {{"HOME", "home"}},
     {},
     FolderMode::kInstalled,
     {"@/account/.local/share/velmo", "@/usr/share/velmo", "@/account/.config/velmo",
      "@/account/.local/share/velmo/CFG", "@/account/.local/state/velmo", "@/account/.cache/velmo/tools",
      "@/account/.cache/velmo/Temp"}},
    {"program folder this user may not write: installed, reading it",
     "",
     "@/portable",
     kXdgDefaults,
     {"@/portable"},
     FolderMode::kInstalled,
     {"@/home/.local/share/velmo", "@/portable", "@/home/.config/velmo", "@/home/.local/share/velmo/CFG",
      "@/home/.local/state/velmo", "@/home/.cache/velmo/tools", "@/home/.cache/velmo/Temp"}},
};

// Builds the machine: VELMO_1 goes in the program folder, in the installed prefix's share and in
// both places under both/, while @/usr/bin and the remaining folders are created empty.
struct FolderLayoutTest : ::testing::Test {
  TempDir machine;

  void SetUp() override {
    for (const char* file :
         {"portable/VELMO_1", "usr/share/velmo/VELMO_1", "both/bin/VELMO_1", "both/share/velmo/VELMO_1"})
      WriteText(machine.path() / file, "7z");
    for (const char* folder : {"usr/bin", "bare", "cwd", "home", "account"})
      fs::create_directories(machine.path() / folder);
  }

  std::string At(const std::string& text) const {
    // rfind('@', 0) == 0 tests only for a leading @, so @/usr/bin becomes <machine>/usr/bin while
    // elsewhere and the empty string come back unchanged.
    return text.rfind('@', 0) == 0 ? machine.path().string() + text.substr(1) : text;
  }

  // An unknown name throws logic_error, so a misspelt case name cannot slip through as no case at
  // all.
  static const LayoutCase& Case(std::string_view name) {
    for (const auto& c : kCases)
      if (c.name == name) return c;
    throw std::logic_error("no case " + std::string(name));
  }

  LayoutEnvironment Environment(const LayoutCase& c) const {
    LayoutEnvironment environment;
    // An empty executable stays empty after At, which is how a case says the system gave no
    // executable folder.
    environment.executable_folder = At(c.executable);
    environment.current_folder = machine.path() / "cwd";
    for (const auto& [name, value] : c.variables) environment.variables[name] = At(value);
    environment.account_home = machine.path() / "account";
    std::set<fs::path> read_only;
    for (const auto& folder : c.read_only) read_only.insert(At(folder));
    // The lambda keeps its own copy of the set and compares whole paths, so only the listed
    // folders are read-only and their subfolders still count as writable.
    environment.may_write = [read_only](const fs::path& folder) { return read_only.count(folder) == 0; };
    return environment;
  }
};

TEST_F(FolderLayoutTest, ModeAndFoldersFollowTheRules) {
  const char* const roles[] = {"program", "resources", "settings", "catalogue", "logs", "tools", "scratch"};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // An empty home_option stays empty after At, meaning no --home was given.
    const FolderLayout layout = ChooseFolderLayout(At(c.home_option), Environment(c));
    EXPECT_EQ(layout.mode, c.mode);
    const fs::path got[] = {layout.program, layout.resources, layout.settings, layout.catalogue,
                            layout.logs,    layout.tools,     layout.scratch};
    // roles[i] names the mismatching folder, in the same order as LayoutCase::folders.
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(got[i], fs::path(At(c.folders[i]))) << roles[i];
    // The packaged catalogue is resources/CFG in installed mode, for example
    // @/usr/share/velmo/CFG, and an empty path in portable mode.
    EXPECT_EQ(layout.PackagedCatalogue(),
              c.mode == FolderMode::kInstalled ? fs::path(At(c.folders[1])) / "CFG" : fs::path());
  }
}

// A portable context puts every file where the program folder always had it.
TEST_F(FolderLayoutTest, PortableContextKeepsTheProgramFolderPaths) {
  ScriptedUi ui;
  const fs::path home = machine.path() / "portable";
  // A context built from a folder alone is portable, with each path fixed beneath that folder.
  const AppContext ctx(home, ui);
  EXPECT_FALSE(ctx.layout.installed());
  EXPECT_EQ(ctx.program_folder, home);
  EXPECT_EQ(ctx.working_dir, home);
  EXPECT_EQ(ctx.cfg(), home / "CFG");
  EXPECT_EQ(ctx.tools(), home / "tools");
  EXPECT_EQ(ctx.settings.file(), home / "CFG" / "VELMO.ini");
  // The log folder must equal the one a Log created on home alone would use.
  EXPECT_EQ(ctx.log.Folder(), Log(home).Folder());
  EXPECT_EQ(ctx.layout.ToolsArchive(), home / "VELMO_1");
  EXPECT_EQ(ctx.layout.Languages(), home / "languages");
}

TEST_F(FolderLayoutTest, InstalledContextUsesTheUsersFolders) {
  ScriptedUi ui;
  // The XDG case puts program data, settings and logs in three separate XDG folders, while the
  // tools archive is still read from the prefix.
  const AppContext ctx(ChooseFolderLayout("", Environment(Case("installed prefix, XDG variables set"))), ui);
  const fs::path xdg = machine.path() / "xdg";
  EXPECT_EQ(ctx.program_folder, xdg / "data" / "velmo");
  EXPECT_EQ(ctx.working_dir, xdg / "data" / "velmo");
  EXPECT_EQ(ctx.cfg(), xdg / "data" / "velmo" / "CFG");
  EXPECT_EQ(ctx.settings.file(), xdg / "config" / "velmo" / "VELMO.ini");
  EXPECT_EQ(ctx.log.Folder(), xdg / "state" / "velmo");
  EXPECT_EQ(ctx.log.DailyLogPath().parent_path(), xdg / "state" / "velmo");
  EXPECT_EQ(ctx.layout.ToolsArchive(), machine.path() / "usr" / "share" / "velmo" / "VELMO_1");

  // CreateUserFolders must create the writable folders checked below, but not a CFG folder inside
  // the prefix.
  CreateUserFolders(ctx.layout);
  for (const fs::path& folder :
       {ctx.program_folder, ctx.cfg(), ctx.layout.settings, ctx.log.Folder(), ctx.tools(), ctx.layout.scratch})
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  EXPECT_FALSE(fs::exists(machine.path() / "usr" / "share" / "velmo" / "CFG"));

  const std::vector<std::string> report = FolderReport(ctx.layout);
  ASSERT_FALSE(report.empty());
  // The first report line names the mode.
  EXPECT_EQ(report.front(), "Folders: installed");
  EXPECT_EQ(FolderReport(FolderLayout::Portable(machine.path() / "portable")).front(), "Folders: portable");
}

}  // namespace
}  // namespace velmo
