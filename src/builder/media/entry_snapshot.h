#pragma once
// What an entry of a build may leave behind when it fails: the files it added to the
// build base (the temporary folder, or the stick in a direct build) and the reference
// counts it recorded. A snapshot taken before the entry's rules lets the build take
// exactly those back; the files the base held before are kept.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmo {

class EntrySnapshot {
 public:
  // Lists `base` and keeps the content of `uninstall` (the staged VELMO/_uninstall).
  EntrySnapshot(const std::filesystem::path& base, const std::filesystem::path& uninstall);

  // The files under the base that the snapshot did not hold (relative, "/" separators).
  std::vector<std::string> AddedFiles() const;
  // Removes the added files and the folders that were not there, and puts the
  // reference counts back. Returns how many files were removed.
  int RollBack() const;

 private:
  std::filesystem::path base_;
  std::filesystem::path uninstall_;
  std::set<std::string> files_;
  std::set<std::string> folders_;
  std::optional<std::string> uninstall_content_;
};

// Why a FAT volume cannot hold a file at `relative` ("/" separators), or "" when it can:
// a character FAT names may not hold, a name ending in a dot or a blank, or a device
// name (CON, NUL, COM1 ...) that Windows and the FAT drivers refuse.
std::string FatNameProblem(const std::string& relative);

// The pairs of `files` that a FAT volume would see as one file (names differing only
// in case), each pair as "a" and "b"; `known` are files already there.
std::vector<std::pair<std::string, std::string>> CaseClashes(const std::vector<std::string>& files,
                                                             const std::vector<std::string>& known);

}  // namespace velmo
