#pragma once
// Private scratch folders in the system's temporary folder. Their names carry the
// process id ("velmo-<kind>-<pid>-XXXXXX"), so that the next start can tell the folders
// of a process that was killed from those of a copy still running, and remove them.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files.h"

namespace velmo {

// A new, empty folder only this user can enter; empty when it cannot be made.
std::filesystem::path MakeScratchFolder(const std::string& kind);

// A new, empty folder in `parent` named `prefix` and six characters no other name there
// has, which only this user can enter; empty when it cannot be made. (Not a scratch
// folder: nothing removes it but its maker.)
std::filesystem::path MakeUniqueFolder(const std::filesystem::path& parent, const std::string& prefix);

// Removes every scratch folder whose process is gone; returns how many were removed.
int RemoveLeftoverScratchFolders();

// Removes a scratch folder (and what it holds) when it goes out of scope. Its files are
// never flushed to the disk (UnflushedFolder): a crash throws them away.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& kind) : path_(MakeScratchFolder(kind)) {
    if (!path_.empty()) unflushed_ = std::make_unique<UnflushedFolder>(path_);
  }
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  bool ok() const { return !path_.empty(); }

 private:
  std::filesystem::path path_;
  std::unique_ptr<UnflushedFolder> unflushed_;
};

}  // namespace velmo
