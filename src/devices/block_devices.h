#pragma once
// Pure readers of what Linux says about block devices: the JSON tree of
// `lsblk --json --bytes -o <kLsblkColumns>`, /proc/self/mountinfo and /proc/swaps. A
// column lsblk reports as null stays nullopt, so null keeps apart from an empty text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

// The columns discovery asks lsblk for (util-linux 2.38 and later).
inline constexpr const char* kLsblkColumns =
    "NAME,PATH,MAJ:MIN,TYPE,SIZE,LOG-SEC,RM,HOTPLUG,RO,TRAN,VENDOR,MODEL,SERIAL,PTTYPE,PARTTYPE,FSTYPE,FSVER,"
    "LABEL,UUID,FSSIZE,FSAVAIL,MOUNTPOINTS";

struct BlockNode {
  std::string name;  // kernel name, "sdb1"
  std::optional<std::string> path, maj_min, type, tran, vendor, model, serial, pttype, parttype, fstype, fsver, label,
      uuid;
  std::optional<std::int64_t> size, log_sec, fssize, fsavail;
  std::optional<bool> rm, hotplug, ro;
  std::vector<std::string> mountpoints;  // the non-null entries, in lsblk's order
  std::vector<BlockNode> children;
};

struct LsblkTree {
  std::vector<BlockNode> devices;
  std::string error;  // not empty: the text was not lsblk's JSON
  bool ok() const { return error.empty(); }
};

LsblkTree ParseLsblk(const std::string& json);

struct MountInfoEntry {
  std::string maj_min;  // "8:17"
  std::string target;   // mount point, escapes decoded
  std::string fstype;
  std::string source;  // "/dev/sdb1"
};
std::vector<MountInfoEntry> ParseMountInfo(const std::string& text);
// Device paths of the active swap areas.
std::vector<std::string> ParseSwaps(const std::string& text);

}  // namespace velmo
