/*
 * Checks that the first bytes of a volume hold a plausible FAT32 boot sector, then works out the
 * data size and, when the FSInfo sector holds a believable count, the free bytes, all from the
 * copy in memory.
 */
#include "devices/fat_volume.h"

namespace velmo {

namespace {

// Reads `width` bytes at `at` as little-endian, so bytes 0x55, 0xAA at offset 510 read as 0xAA55;
// callers must first make sure those bytes exist.
std::uint32_t Le(const std::string& bytes, size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<FatSpace> ReadFat32Space(const std::string& head) {
  if (head.size() < 512 || Le(head, 510, 2) != 0xAA55) return std::nullopt;
  const std::uint32_t bytes_per_sector = Le(head, 11, 2);
  const std::uint32_t sectors_per_cluster = Le(head, 13, 1);
  const std::uint32_t reserved = Le(head, 14, 2);
  const std::uint32_t fats = Le(head, 16, 1);
  const std::uint32_t root_entries = Le(head, 17, 2);
  const std::uint32_t total16 = Le(head, 19, 2);
  const std::uint32_t fat16_size = Le(head, 22, 2);
  const std::uint32_t total32 = Le(head, 32, 4);
  const std::uint32_t fat32_size = Le(head, 36, 4);
  const std::uint32_t fsinfo_sector = Le(head, 48, 2);
  bool sane_sector =
      bytes_per_sector >= 512 && bytes_per_sector <= 4096 && (bytes_per_sector & (bytes_per_sector - 1)) == 0;
  bool sane_cluster = sectors_per_cluster != 0 && (sectors_per_cluster & (sectors_per_cluster - 1)) == 0;
  // FAT32 keeps no fixed root directory and no 16-bit sizes.
  if (!sane_sector || !sane_cluster || fats == 0 || reserved == 0 || root_entries != 0 || fat16_size != 0 ||
      fat32_size == 0)
    return std::nullopt;
  // total16 wins when it is non-zero. Example: 512-byte sectors, 8 per cluster, 32 reserved, 2
  // FATs of 1000 sectors and 1000000 sectors give meta 2032, clusters 997968 / 8 = 124746, and a
  // total of 124746 x 4096 = 510959616 bytes.
  const std::uint64_t total_sectors = total16 != 0 ? total16 : total32;
  const std::uint64_t meta = reserved + static_cast<std::uint64_t>(fats) * fat32_size;
  if (total_sectors <= meta) return std::nullopt;
  const std::uint64_t clusters = (total_sectors - meta) / sectors_per_cluster;
  const std::uint64_t cluster_bytes = static_cast<std::uint64_t>(sectors_per_cluster) * bytes_per_sector;

  FatSpace space;
  space.total = static_cast<std::int64_t>(clusters * cluster_bytes);
  // FSInfo lies fsinfo_sector sectors in and is used only when that whole sector is within `head`
  // and both signatures match; otherwise free stays nullopt. With 512-byte sectors and FSInfo at
  // sector 1, the head needs 1024 bytes.
  const size_t at = static_cast<size_t>(fsinfo_sector) * bytes_per_sector;
  if (fsinfo_sector != 0 && fsinfo_sector != 0xFFFF && at + 512 <= head.size() && Le(head, at, 4) == 0x41615252 &&
      Le(head, at + 484, 4) == 0x61417272) {
    const std::uint32_t free_clusters = Le(head, at + 488, 4);
    // 0xFFFFFFFF means "not computed"; a count above the cluster total is stale.
    if (free_clusters != 0xFFFFFFFF && free_clusters <= clusters)
      space.free = static_cast<std::int64_t>(free_clusters * cluster_bytes);
  }
  return space;
}

}  // namespace velmo
