#pragma once
// The size and free space of a FAT32 file system read from its first sectors (the boot
// sector and the FSInfo sector), for a volume nobody has mounted: what the file system
// reports as data clusters and free clusters, as a mounted volume would report them.
// Pure: give it the first bytes of the volume.

#include <cstdint>
#include <optional>
#include <string>

namespace velmo {

struct FatSpace {
  std::int64_t total = 0;            // data clusters x cluster size
  std::optional<std::int64_t> free;  // nothing when FSInfo does not know
};

// How many bytes of the volume's start ReadFat32Space needs at most.
inline constexpr std::size_t kFatHeadBytes = 8192;

// Nothing when the bytes are not a FAT32 boot sector.
std::optional<FatSpace> ReadFat32Space(const std::string& head);

}  // namespace velmo
