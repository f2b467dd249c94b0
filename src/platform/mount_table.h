#pragma once
// The mount a folder is the root of, read from /proc/self/mountinfo, and whether the
// block device behind it is one a person plugs in (a stick, a card, a loop image).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

struct MountEntry {
  std::string mount_point;
  std::string fs_type;  // "vfat", "ext4" ...
  std::string source;   // "/dev/sdb1"
};

// The mount whose mount point is `folder` itself (after resolving links); nothing when
// `folder` is only a folder inside some file system.
std::optional<MountEntry> MountRootedAt(const std::filesystem::path& folder);

// Parses mountinfo text for the entry mounted at `mount_point` (the last one wins, as a
// later mount covers an earlier one). Pure; exposed for tests.
std::optional<MountEntry> FindMountIn(std::string_view mountinfo, std::string_view mount_point);

// True for a removable disk (sysfs "removable"), one on USB, or a loop device.
bool IsPluggableBlockDevice(const std::string& source);

}  // namespace velmo
