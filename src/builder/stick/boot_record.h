#pragma once
// The disk side of a stick image: its partition table, the syslinux master boot record
// and the active flag of the partition that holds VELMO (sector 0 is edited as
// app/master_boot_record.h does it for every disk), and the making of a new image.

#include <filesystem>
#include <optional>
#include <string>

#include "app/master_boot_record.h"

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
