#include "builder/stick/boot_record.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/master_boot_record.h"
#include "app/tool_table.h"
#include "builder/command_support.h"
#include "platform/files.h"
#include "platform/process.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

constexpr int kTableOffset = 446;

// Sector 0 of the disk; empty when it cannot be read whole.
std::string ReadSector0(const fs::path& disk) {
  std::ifstream in(disk, std::ios::binary);
  std::string sector(kSectorSize, '\0');
  if (!in || !in.read(sector.data(), static_cast<std::streamsize>(sector.size()))) return {};
  return sector;
}

bool IsFatType(unsigned char type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0b || type == 0x0c || type == 0x0e;
}

}  // namespace

std::optional<PartitionSpan> ReadMbrPartition(const fs::path& disk, int number) {
  return MbrPartition(ReadSector0(disk), number);
}

std::optional<PartitionSpan> FirstFatPartition(const fs::path& disk) {
  std::string sector = ReadSector0(disk);
  if (sector.empty()) return std::nullopt;
  // A FAT boot sector at sector 0 (no table) carries "FAT" at 0x36 or 0x52.
  if (sector.compare(0x52, 5, "FAT32") == 0 || sector.compare(0x36, 3, "FAT") == 0) return std::nullopt;
  for (int n = 1; n <= 4; ++n) {
    unsigned char type = 0;
    if (auto span = MbrPartition(sector, n, &type); span && IsFatType(type)) return span;
  }
  return std::nullopt;
}

bool WriteBootRecord(const fs::path& disk, const fs::path& mbr_bin, int partition, std::string& error) {
  auto code = ReadBootCode(mbr_bin);
  if (!code) {
    error = "the boot code " + mbr_bin.string() + " cannot be read";
    return false;
  }
  std::string sector = ReadSector0(disk), why;
  if (!PutBootRecord(sector, *code, partition, why)) {
    error = disk.string() + " has " + why;
    return false;
  }
  std::fstream out(disk, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) {
    error = "no permission to write " + disk.string() + " (" + std::strerror(errno) + ")";
    return false;
  }
  out.seekp(0);
  out.write(sector.data(), static_cast<std::streamsize>(sector.size()));
  out.flush();
  if (!out) {
    error = "writing sector 0 of " + disk.string() + " failed";
    return false;
  }
  return true;
}

bool CreateStickImage(const fs::path& image, std::int64_t size, std::string& error) {
  constexpr std::int64_t kStart = 2048 * 512;
  // FAT32 needs 65525 clusters; with mkfs.fat's choice of cluster size for small
  // volumes 64 MiB is about the least that still makes FAT32.
  if (size < 64 * 1024 * 1024) {
    error = "a FAT32 stick image needs at least 64 MiB";
    return false;
  }
  size -= size % (1024 * 1024);
  std::error_code ec;
  if (std::string refused = OutputRefusal(image); !refused.empty()) {
    error = refused;
    return false;
  }
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot create " + image.string() + " (" + std::strerror(errno) + ")";
      return false;
    }
  }
  fs::resize_file(image, static_cast<std::uintmax_t>(size), ec);
  if (ec) {
    error = "cannot size " + image.string() + ": " + ec.message();
    return false;
  }
  // The partition table, written here rather than by sfdisk: one active type-0x0c entry.
  std::vector<unsigned char> sector(512, 0);
  unsigned char* e = sector.data() + kTableOffset;
  std::uint32_t start = kStart / 512, count = std::uint32_t((size - kStart) / 512);
  e[0] = 0x80;
  // CHS fields of LBA-only partitions: the conventional "beyond 1024 cylinders" values.
  e[1] = 0xFE, e[2] = 0xFF, e[3] = 0xFF, e[4] = 0x0C, e[5] = 0xFE, e[6] = 0xFF, e[7] = 0xFF;
  for (int i = 0; i < 4; ++i) e[8 + i] = (start >> (8 * i)) & 0xFF, e[12 + i] = (count >> (8 * i)) & 0xFF;
  sector[440] = 0x56, sector[441] = 0x45, sector[442] = 0x4C, sector[443] = 0x4D;  // disk signature "VELM"
  sector[510] = 0x55, sector[511] = 0xAA;
  {
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(sector.data()), 512);
    if (!out) {
      error = "cannot write the partition table of " + image.string();
      return false;
    }
  }
  auto mkfs = ResolveTool("fat32format.exe");
  if (!mkfs) {
    error = MissingToolLine("fat32format.exe", FindToolDescriptor("fat32format.exe"));
    return false;
  }
  // Without -h the hidden-sector count stays 0: SeaBIOS does not mind, real firmware may.
  ProcessResult r = RunProcess(mkfs->Command({"-n", "VELMO", "--offset", "2048", "-h", "2048", image.string(),
                                              std::to_string((size - kStart) / 1024)}),
                               ToolOptions(LaunchMode::ReadMerged));
  if (!r.ok()) {
    error = "formatting failed: " + r.command_line + ": " + r.output + r.start_error;
    return false;
  }
  return true;
}

}  // namespace velmo
