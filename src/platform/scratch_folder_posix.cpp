/*
 * Makes scratch folders with mkdtemp under the system temporary folder, with the process id in the
 * name, and at start sweeps that folder for velmo- entries whose process no longer exists. OwnerOf
 * reads the pid from a name, ProcessGone probes it with a zero signal, and only real directories,
 * not symlinks, are removed.
 */
#include "platform/scratch_folder.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace velmo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "velmo-";

fs::path SystemTemp() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  // Falls back to /tmp when the library cannot name a temporary folder.
  return ec ? fs::path("/tmp") : temp;
}

// The process id in "velmo-<kind>-<pid>-XXXXXX", or 0.
long OwnerOf(const std::string& name) {
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
  // The pid lies between the last two dashes: in "velmo-db-4321-aB3xY9" it is 4321, so a kind that
  // holds dashes still parses.
  size_t end = name.rfind('-');
  if (end == std::string::npos || end == 0) return 0;
  size_t start = name.rfind('-', end - 1);
  if (start == std::string::npos || start + 1 >= end) return 0;
  long pid = 0;
  for (size_t i = start + 1; i < end; ++i) {
    // A non-digit, or a value already above 100000000, yields 0 so the entry is skipped.
    if (name[i] < '0' || name[i] > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// Gone only on ESRCH; EPERM means the process lives under another user, so its folder stays.
bool ProcessGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

fs::path MakeScratchFolder(const std::string& kind) {
  std::string pattern =
      (SystemTemp() / (std::string(kPrefix) + kind + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

fs::path MakeUniqueFolder(const fs::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

int RemoveLeftoverScratchFolders() {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(SystemTemp(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    long pid = OwnerOf(name);
    std::error_code type;
    if (pid <= 0 || !it->is_directory(type) || it->is_symlink(type) || !ProcessGone(pid)) continue;
    // Only our own folders: another user's cannot be removed anyway.
    std::error_code rm;
    if (fs::remove_all(it->path(), rm) > 0 && !rm) ++removed;
  }
  return removed;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

}  // namespace velmo
