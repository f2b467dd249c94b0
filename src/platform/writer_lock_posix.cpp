/*
 * Holds the writer lock as a non-blocking exclusive flock on a read-only descriptor kept open
 * until Release or destruction. The sync helpers open a short-lived descriptor and flush through
 * fsync or syncfs.
 */
#include "platform/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmo {

WriterLock::~WriterLock() { Release(); }

bool WriterLock::Take(const std::filesystem::path& path) {
  // A repeated Take on the held path returns at once; any other path first drops the current lock.
  if (fd_ >= 0 && path == path_) return true;
  Release();
  busy_ = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = "cannot open " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close can overwrite it; only EWOULDBLOCK marks the lock as busy.
    int why = errno;
    ::close(fd);
    busy_ = why == EWOULDBLOCK;
    error_ = why == EWOULDBLOCK ? path.string() + " is being written by another VELMO; wait until it ends"
                                : "cannot lock " + path.string() + ": " + std::strerror(why);
    return false;
  }
  fd_ = fd;
  path_ = path;
  error_.clear();
  return true;
}

void WriterLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

namespace {

bool SyncPath(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  // close runs even when fsync failed, and either failure makes the result false.
  return ::close(fd) == 0 && ok;
}

}  // namespace

bool SyncFile(const std::filesystem::path& file) { return SyncPath(file, O_RDONLY); }
bool SyncFolder(const std::filesystem::path& folder) { return SyncPath(folder, O_RDONLY | O_DIRECTORY); }

bool SyncFileSystem(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::syncfs(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace velmo
