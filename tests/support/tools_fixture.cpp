/*
 * Helpers for the tool runner's tests. They pack files into a 7-Zip archive through a staging
 * folder, swap PATH for a scope, and write shell scripts that stand in for real programs.
 */
#include "support/tools_fixture.h"

#include <stdlib.h>

#include <stdexcept>

#include "app/log.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace velmo {

namespace fs = std::filesystem;

void MakeSevenZipArchive(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& files) {
  // The staging folder and everything written into it are removed on return, thrown or not.
  TempDir staging;
  for (const auto& [name, content] : files) WriteText(staging.path() / name, content);
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.working_dir = staging.path();
  fs::create_directories(archive.parent_path());
  // "7z a" adds ".7z" to a name without an extension (VELMO_1): pack, then rename.
  fs::path packed = fs::absolute(archive).string() + ".packing.7z";
  // "." packs the folder's contents, so members keep the names given in `files`.
  auto run = RunProcess({"7z", "a", "-t7z", "-bd", "-y", packed.string(), "."}, options);
  if (!run.ok()) throw std::runtime_error("7z a failed: " + run.output);
  fs::rename(packed, archive);
}

void MakeToolsArchive(const fs::path& program_folder) {
  auto menu = ReadText(fs::path(VELMO_SOURCE_DIR) / "data" / "tools-archive" / "menu.lst");
  auto isolinux = ReadText("/usr/lib/ISOLINUX/isolinux.bin");
  // If either file is missing, this throws before anything is written.
  if (!menu || !isolinux) throw std::runtime_error("menu.lst or isolinux.bin missing");
  MakeSevenZipArchive(program_folder / "VELMO_1",
                      {{"menu.lst", *menu}, {"ISO/isolinux/VELMO/isolinux.bin", *isolinux}});
}

ScopedPath::ScopedPath(const std::string& value) {
  if (const char* old = getenv("PATH")) {
    old_ = old;
    had_ = true;
  }
  setenv("PATH", value.c_str(), 1);
}

ScopedPath::~ScopedPath() {
  // PATH goes back to its old value, or is removed if it was unset when the object was made.
  if (had_)
    setenv("PATH", old_.c_str(), 1);
  else
    unsetenv("PATH");
}

void WriteScript(const fs::path& folder, const std::string& name, const std::string& body) {
  WriteText(folder / name, "#!/bin/sh\n" + body + "\n");
  // Sets the mode to rwxr-x--- outright, replacing whatever the file had.
  fs::permissions(folder / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void WriteStandInWodim(const fs::path& folder) {
  // Any argument other than -scanbus or -checkdrive prints nothing, and the script still exits
  // with status 0.
  WriteScript(folder, "wodim",
              "case \"$1\" in\n"
              "  -scanbus) printf '\\t1,0,0\\t100) '\"'\"'HL-DT-ST'\"'\"' '\"'\"'DVDRAM GH24NSD1'\"'\"' Removable "
              "CD-ROM\\n';;\n"
              "  -checkdrive) printf \"Vendor_info    : 'HL-DT-ST'\\nIdentification : 'DVDRAM GH24NSD1 '\\n"
              "Device seems to be: Generic mmc2 DVD-R/DVD-RW.\\n\";;\n"
              "esac\n");
}

std::string DailyLogText(const Log& log) { return ReadText(log.DailyLogPath()).value_or(""); }

}  // namespace velmo
