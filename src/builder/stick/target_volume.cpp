#include "builder/stick/target_volume.h"

namespace velmo {

bool TargetVolume::PutFileWhole(const std::filesystem::path& local, const std::string& relative) {
  const std::string temporary = relative + ".tmp";
  return PutFile(local, temporary) && Flush() && RenameFile(temporary, relative);
}

bool TargetVolume::LockForWriting() {
  if (lock_.Take(LockPath())) return true;
  // A block device this user may not open: the mount point stands for the stick.
  if (!lock_.busy() && LockPath() != Root() && lock_.Take(Root())) return true;
  error_ = lock_.error();
  return false;
}

}  // namespace velmo
