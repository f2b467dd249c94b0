/*
 * Builds a program folder from the source tree: each .xml under data/catalogue is enciphered into
 * CFG/, each .po file is copied into languages/, and menu.lst is packed with 7z into VELMO_1. A
 * failed enciphering or 7z run throws std::runtime_error.
 */
#include "support/program_folder.h"

#include <stdexcept>

#include "catalogue/catalogue_key.h"
#include "catalogue/maintainer_form.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace velmo {

namespace fs = std::filesystem;

void EncipherInto(const fs::path& plain, const fs::path& out) {
  fs::create_directories(out.parent_path());
  // The key is derived from the default pass phrase and constant, the same derivation
  // MakeProgramFolder returns, so the returned key opens these files.
  auto result = EncipherCatalogueFile(plain, out, DeriveKey(kDefaultPassPhrase, kDefaultKeyConstant));
  if (!result.ok) throw std::runtime_error("enciphering " + plain.string() + ": " + result.error);
}

std::string MakeProgramFolder(const fs::path& folder) {
  const fs::path source = VELMO_SOURCE_DIR;
  fs::create_directories(folder / "CFG");
  for (const auto& entry : fs::directory_iterator(source / "data" / "catalogue"))
    if (entry.path().extension() == ".xml") EncipherInto(entry.path(), folder / "CFG" / entry.path().filename());

  fs::create_directories(folder / "languages");
  for (const auto& entry : fs::directory_iterator(source / "data" / "languages"))
    if (entry.path().extension() == ".po") fs::copy_file(entry.path(), folder / "languages" / entry.path().filename());

  // A tools archive with the one file the start-up and the self-test read.
  fs::path staging = folder / ".velmo1";
  fs::create_directories(staging);
  fs::copy_file(source / "data" / "tools-archive" / "menu.lst", staging / "menu.lst");
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.working_dir = staging;
  // 7z adds ".7z" to a name without an extension: write under another name, then rename.
  fs::path archive = folder / "VELMO_1.tmp";
  // Running inside the staging folder stores menu.lst at the archive's top level with no folder
  // prefix.
  auto made = RunProcess({"7z", "a", "-t7z", "-bd", "-y", archive.string(), "menu.lst"}, options);
  // The staging folder is removed before the result is checked, so it never stays behind on
  // failure.
  fs::remove_all(staging);
  if (!made.ok()) throw std::runtime_error("7z a failed: " + made.output);
  fs::rename(archive, folder / "VELMO_1");
  return DeriveKey(kDefaultPassPhrase, kDefaultKeyConstant);
}

}  // namespace velmo
