#pragma once
// Mounting and unmounting a target volume. udisks does it for a desktop user without
// extra rights and chooses the folder (/media/<user>/<label>); when it is not running
// and this process is root, mount(8) and umount(8) do it instead.

#include <string>

#include "devices/device_system.h"

namespace velmo {

struct MountOutcome {
  bool ok = false;
  std::string mount_point;
  std::string output;  // what the programs said, for the message when it failed
};

// Mounts `device`; `fallback_dir` is the folder mount(8) uses when udisks cannot (it
// is created when missing).
MountOutcome MountVolume(const DeviceSystem& system, const std::string& device, const std::string& fallback_dir);
// Unmounts `device` from every folder it is mounted on.
MountOutcome UnmountVolume(const DeviceSystem& system, const std::string& device);

// A volume mounted for the length of one command: a volume that was not mounted is
// mounted (through udisks, for the user who runs the program) and unmounted again at
// the end; one that was mounted is left as it was found.
class TemporaryMount {
 public:
  // `fallback_dir`: where root mounts it when udisks cannot (MountVolume).
  TemporaryMount(const DeviceSystem& system, const std::string& device, const std::string& mount_point,
                 const std::string& fallback_dir);
  ~TemporaryMount();
  TemporaryMount(const TemporaryMount&) = delete;
  TemporaryMount& operator=(const TemporaryMount&) = delete;

  bool ok() const { return !mount_point_.empty(); }
  const std::string& mount_point() const { return mount_point_; }
  bool mounted_here() const { return mounted_here_; }
  // What udisks (and mount) said when the volume could not be mounted, or unmounted.
  const std::string& output() const { return output_; }
  // Unmounts now when this object mounted the volume; true when it is as it was found.
  bool Release();

 private:
  DeviceSystem system_;
  std::string device_, mount_point_, output_;
  bool mounted_here_ = false;
};

// The folder in udisksctl's "Mounted /dev/sdb1 at /media/alice/STICK" (older releases end
// the line with a full stop); empty when the line is not there.
std::string ParseUdisksMounted(const std::string& output);
// The command a user runs to mount a volume.
std::string MountCommand(const std::string& device);

}  // namespace velmo
