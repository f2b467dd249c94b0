#pragma once
// The disk side of making a stick bootable, shared by the build (a stick image) and the
// device repair (a real disk): syslinux's boot code in the volume, syslinux's master
// boot record and the active flag. Sector 0 is edited here (no tool): the first 440
// bytes take the boot code, the disk signature and the partition table stay as they
// are, and exactly one partition is marked active (BIOSes that find none fall through
// to "No bootable device"). How sector 0 is read and written is the caller's: a file,
// or a device through the device layer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// The partition of a disk whose start and length the file system occupies.
struct PartitionSpan {
  int number = 0;           // 1-based; 0 for a disk without a partition table
  std::int64_t offset = 0;  // bytes
  std::int64_t size = 0;    // bytes
};

inline constexpr std::size_t kSectorSize = 512;
inline constexpr std::size_t kMbrBootCodeSize = 440;

// Partition `number` (1-4) of sector 0, with its type in `type` when given; nothing when
// the sector holds no MBR table or no such partition. A boot sector of a partitionless
// FAT volume also ends in 55 AA; its "table" is code, which the checks of each entry
// (boot flag 0x00 or 0x80, non-zero type, start and length) turn away.
std::optional<PartitionSpan> MbrPartition(std::string_view sector, int number, unsigned char* type = nullptr);

// Puts `code` (at most 440 bytes are used) at the start of `sector` and makes
// `partition` the only active one. False with a reason when `code` is empty, or the
// sector holds no table or no such partition; the sector is then left as it was.
bool PutBootRecord(std::string& sector, std::string_view code, int partition, std::string& error);

// The boot code file (syslinux's mbr.bin), at most 440 bytes of it; nothing when it
// cannot be read or is empty.
std::optional<std::string> ReadBootCode(const std::filesystem::path& file);

// syslinux's boot code into `folder` ("VELMO") of the FAT volume `volume` that is not
// mounted (a device, or an image whose file system starts `offset` bytes in). The
// folder must exist: syslinux crashes without it (and still exits 0). Run it with
// MTOOLS_SKIP_CHECK=1, as every mtools run of this program.
std::vector<std::string> SyslinuxInstallCommand(const std::string& folder, const std::string& volume,
                                                std::int64_t offset = 0);

}  // namespace velmo
