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

// The folder in udisksctl's "Mounted /dev/sdb1 at /media/alice/STICK" (older releases end
// the line with a full stop); empty when the line is not there.
std::string ParseUdisksMounted(const std::string& output);
// The command a user runs to mount a volume.
std::string MountCommand(const std::string& device);

}  // namespace velmo
