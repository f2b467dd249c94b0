#pragma once
// The disk side of making a stick bootable: the syslinux master boot record and the
// active flag of the partition that holds VELMO. Both are written by this code (no
// tool): the first 440 bytes of sector 0 take the boot code, the disk signature and
// the partition table stay as they are, and exactly one partition is marked active
// (BIOSes that find none fall through to "No bootable device").

#include <filesystem>
#include <optional>
#include <string>

#include "builder/target_volume.h"

namespace velmo {

// The partitions of an MBR disk (or image): the span of partition `number` (1-4), or
// nothing when sector 0 holds no MBR partition table or no such partition.
std::optional<PartitionSpan> ReadMbrPartition(const std::filesystem::path& disk, int number);
// The first partition of type FAT (0x01, 0x04, 0x06, 0x0b, 0x0c, 0x0e), or nothing.
std::optional<PartitionSpan> FirstFatPartition(const std::filesystem::path& disk);

// Writes the boot code of `mbr_bin` (at most 440 bytes are used) and makes `partition`
// the only active one. False with a reason in `error` (no permission, no table, ...).
bool WriteBootRecord(const std::filesystem::path& disk, const std::filesystem::path& mbr_bin, int partition,
                     std::string& error);

// Creates a stick image: a file of `size` bytes with an MBR partition table holding one
// active FAT32 partition (type 0x0c) from sector 2048 to the end, formatted with the
// label VELMO and its hidden-sector count set (real firmware wants it). False with error.
bool CreateStickImage(const std::filesystem::path& image, std::int64_t size, std::string& error);

}  // namespace velmo
