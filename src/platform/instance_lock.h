#pragma once
// Single instance: an exclusive flock on a lock file in the program folder, held for
// the life of the object. A second copy fails to take it and ends.

#include <filesystem>

namespace velmo {

class InstanceLock {
 public:
  explicit InstanceLock(const std::filesystem::path& lock_file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // False when another process holds the lock (or the file cannot be opened).
  bool owned() const { return fd_ >= 0; }
  bool already_running() const { return busy_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
};

// The number of running processes whose program name equals `name`, compared
// case-insensitively (a ".exe" suffix on `name` is ignored, as Linux programs have none).
int IsProcessRunning(const std::string& name);

}  // namespace velmo
