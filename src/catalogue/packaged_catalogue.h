#pragma once
// The catalogue an installed program comes with (FolderLayout::PackagedCatalogue, read-only)
// and each user's copy of it in their CFG/, which updates then change.
//
// The catalogue's version is the latest date of its files (each root's first attribute,
// "2026-12-01-10:00", read as "2026-12-01 10.00"), as the update request counts the
// catalogue's last update: a release dates its files, an update dates those it brings.
// Both sides are read over the files the package carries.
//
// SeedUserCatalogue, at every start of an installed program:
//   - each packaged file the user's CFG/ lacks is copied there (the first start);
//   - when the packaged catalogue is newer than the user's (or none of the user's files
//     has a date that reads), every packaged file replaces the user's copy: the program
//     was upgraded;
//   - an older or equal packaged catalogue leaves the user's copy alone: an update made it.
// Files the package does not carry (the user's own entries, state files) are never touched.
// Each copy is written whole under a temporary name and renamed into place. A portable
// program has nothing to seed: its CFG/ is the catalogue itself.

#include <filesystem>
#include <string>

namespace velmo {

struct AppContext;
class Cipher;

struct CatalogueSeed {
  int copied = 0;                              // files copied into the user's CFG/
  bool replaced = false;                       // the packaged catalogue replaced an older (or unreadable) one
  std::string packaged_version, user_version;  // as read before the copies ("" when unreadable)
  std::string error;                           // a copy that failed
};

CatalogueSeed SeedUserCatalogue(AppContext& ctx);

// The date of a stored catalogue file as the catalogue reader gives its version
// ("2026-12-01 10.00"), read from the root's start tag alone: the stored lines are
// deciphered one at a time up to it, not the whole file. "" when the file does not
// decipher, or its date has another shape.
std::string StoredCatalogueDate(const std::filesystem::path& file, const Cipher& cipher);

}  // namespace velmo
