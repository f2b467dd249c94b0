#pragma once
// One writer per stick: an exclusive flock on the stick's image file, its block device
// or (for a plain folder) the folder itself, held for the life of the object. flock is
// shared by every process that opens the same file, whichever program folder it runs
// from; the lock goes with the process, so a killed writer never leaves it behind.

#include <filesystem>
#include <string>

namespace velmo {

class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Takes the lock on `path` without waiting. False with error() when another process
  // holds it or the path cannot be opened. Taking it again on the same path is a no-op.
  bool Take(const std::filesystem::path& path);
  void Release();
  bool held() const { return fd_ >= 0; }
  // After a failed Take: another process holds the lock (rather than: no opening).
  bool busy() const { return busy_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
  std::string error_;
  bool busy_ = false;
};

// Flushes a file's data (and size) to its device; false when it cannot be opened or
// the device reports an error.
bool SyncFile(const std::filesystem::path& file);
// Flushes a folder's entries (a rename in it) to its device.
bool SyncFolder(const std::filesystem::path& folder);
// Flushes everything written to the file system that holds `path`.
bool SyncFileSystem(const std::filesystem::path& path);

}  // namespace velmo
