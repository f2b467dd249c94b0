/*
 * Reads and writes sector 0 of a disk or image file directly. ReadSector0 loads the 512 bytes and
 * requires the 55 AA signature. Entry decodes one of the four 16-byte table entries at offset 446
 * and rejects entries that cannot be real partitions. ReadMbrPartition and FirstFatPartition only
 * read. WriteBootRecord replaces the boot code, rewrites the active flags and writes the sector
 * back in place. CreateStickImage builds an image from scratch: it sizes the file, writes its own
 * partition table, then runs mkfs.fat at the partition's offset.
 */
#include "builder/boot_record.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/process.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

// Options of one run (designated initializers would leave the callbacks unnamed).
ProcessOptions Options(LaunchMode mode, bool mtools = false, std::filesystem::path dir = {}, int timeout_ms = 0) {
  ProcessOptions o;
  o.mode = mode;
  // For mtools runs, MTOOLS_SKIP_CHECK=1 makes the mtools programs skip their consistency checks
  // of the FAT volume.
  if (mtools) o.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  o.working_dir = std::move(dir);
  o.timeout_ms = timeout_ms;
  return o;
}

// The four 16-byte entries start at 446. The 440 bytes of boot code come before the disk signature
// at 440..443 and the two bytes at 444..445, which are never rewritten by WriteBootRecord.
constexpr int kTableOffset = 446;
constexpr int kBootCodeSize = 440;

// Nothing when the file cannot be opened, is shorter than 512 bytes, or lacks 55 AA at offsets 510
// and 511. A partitionless FAT boot sector passes this test as well.
std::optional<std::vector<unsigned char>> ReadSector0(const fs::path& disk) {
  std::ifstream in(disk, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> sector(512);
  in.read(reinterpret_cast<char*>(sector.data()), 512);
  if (in.gcount() != 512) return std::nullopt;
  if (sector[510] != 0x55 || sector[511] != 0xAA) return std::nullopt;
  return sector;
}

// Little-endian 32-bit read, the byte order of MBR fields: bytes 00 08 00 00 give 2048.
std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A boot sector of a partitionless FAT volume also ends in 55 AA; its "table" is code.
// A real entry has a boot flag of 0x00 or 0x80 and a non-zero type and length.
std::optional<PartitionSpan> Entry(const std::vector<unsigned char>& sector, int number, unsigned char* type) {
  // Entry n starts at 446 + 16*(n-1), that is at 446, 462, 478 or 494; `number` must be 1..4.
  const unsigned char* e = sector.data() + kTableOffset + 16 * (number - 1);
  if (e[0] != 0 && e[0] != 0x80) return std::nullopt;
  if (e[4] == 0) return std::nullopt;
  // Bytes 8..11 hold the first sector and bytes 12..15 the sector count.
  std::uint32_t start = Le32(e + 8), count = Le32(e + 12);
  if (start == 0 || count == 0) return std::nullopt;
  if (type) *type = e[4];
  // Widened to 64 bits before multiplying by 512, so that a count of 8388608 sectors (4 GiB) does
  // not wrap to 0. Start 2048 gives offset 1048576.
  return PartitionSpan{number, std::int64_t(start) * 512, std::int64_t(count) * 512};
}

bool IsFatType(unsigned char type) {
  // The MBR type codes of FAT12, FAT16 and FAT32 partitions, in their CHS and LBA variants.
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0b || type == 0x0c || type == 0x0e;
}

}  // namespace

std::optional<PartitionSpan> ReadMbrPartition(const fs::path& disk, int number) {
  // Rejected before any file access.
  if (number < 1 || number > 4) return std::nullopt;
  auto sector = ReadSector0(disk);
  if (!sector) return std::nullopt;
  return Entry(*sector, number, nullptr);
}

std::optional<PartitionSpan> FirstFatPartition(const fs::path& disk) {
  auto sector = ReadSector0(disk);
  if (!sector) return std::nullopt;
  // A FAT boot sector at sector 0 (no table) carries "FAT" at 0x36 or 0x52.
  if (std::memcmp(sector->data() + 0x52, "FAT32", 5) == 0 || std::memcmp(sector->data() + 0x36, "FAT", 3) == 0)
    return std::nullopt;
  // The first FAT entry in table order wins. Rejected slots are skipped and do not end the scan.
  for (int n = 1; n <= 4; ++n) {
    unsigned char type = 0;
    if (auto span = Entry(*sector, n, &type); span && IsFatType(type)) return span;
  }
  return std::nullopt;
}

bool WriteBootRecord(const fs::path& disk, const fs::path& mbr_bin, int partition, std::string& error) {
  std::ifstream code_in(mbr_bin, std::ios::binary);
  std::vector<char> code((std::istreambuf_iterator<char>(code_in)), std::istreambuf_iterator<char>());
  // A missing or unreadable file yields an empty vector and gets the same message as an empty
  // file.
  if (code.empty()) {
    error = "the boot code " + mbr_bin.string() + " cannot be read";
    return false;
  }
  // Longer input, such as a full 512-byte sector, is cut to 440 bytes so that the signature and
  // the table survive.
  if (code.size() > kBootCodeSize) code.resize(kBootCodeSize);
  auto sector = ReadSector0(disk);
  if (!sector) {
    error = disk.string() + " has no MBR partition table";
    return false;
  }
  // Checked before anything changes, so this failure leaves the disk untouched.
  if (!Entry(*sector, partition, nullptr)) {
    error = disk.string() + " has no partition " + std::to_string(partition);
    return false;
  }
  std::memcpy(sector->data(), code.data(), code.size());
  // Only entries that Entry accepts get a flag: 0x80 for the chosen one, 0x00 for the others.
  // Rejected slots keep their bytes.
  for (int n = 1; n <= 4; ++n) {
    unsigned char& flag = (*sector)[kTableOffset + 16 * (n - 1)];
    if (Entry(*sector, n, nullptr)) flag = n == partition ? 0x80 : 0x00;
  }
  // Opened for both input and output so the file or device is not truncated; only the first 512
  // bytes are replaced.
  std::fstream out(disk, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) {
    error = "no permission to write " + disk.string() + " (" + std::strerror(errno) + ")";
    return false;
  }
  out.seekp(0);
  out.write(reinterpret_cast<const char*>(sector->data()), 512);
  out.flush();
  // The flush comes first, so a write error reaches the stream state before this check.
  if (!out) {
    error = "writing sector 0 of " + disk.string() + " failed";
    return false;
  }
  return true;
}

bool CreateStickImage(const fs::path& image, std::int64_t size, std::string& error) {
  // The partition starts at sector 2048, which is byte 1048576.
  constexpr std::int64_t kStart = 2048 * 512;
  // FAT32 needs 65525 clusters; with mkfs.fat's choice of cluster size for small
  // volumes 64 MiB is about the least that still makes FAT32.
  if (size < 64 * 1024 * 1024) {
    error = "a FAT32 stick image needs at least 64 MiB";
    return false;
  }
  // Rounded down to whole MiB: 100 MiB plus 300 bytes becomes 100 MiB.
  size -= size % (1024 * 1024);
  std::error_code ec;
  // Folder-creation errors are ignored here; if the folder is missing, the open below fails and
  // reports it.
  if (image.has_parent_path()) fs::create_directories(image.parent_path(), ec);
  {
    // The file is created empty (truncating any old image); resize_file then grows it to `size`,
    // and the new bytes read as zero.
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
  // For a 64 MiB image: start 2048 and count (67108864 - 1048576) / 512 = 129024 sectors.
  std::uint32_t start = kStart / 512, count = std::uint32_t((size - kStart) / 512);
  e[0] = 0x80;
  // CHS fields of LBA-only partitions: the conventional "beyond 1024 cylinders" values.
  e[1] = 0xFE, e[2] = 0xFF, e[3] = 0xFF, e[4] = 0x0C, e[5] = 0xFE, e[6] = 0xFF, e[7] = 0xFF;
  // Start and count are stored little-endian at bytes 8..11 and 12..15 of the entry.
  for (int i = 0; i < 4; ++i) e[8 + i] = (start >> (8 * i)) & 0xFF, e[12 + i] = (count >> (8 * i)) & 0xFF;
  sector[440] = 0x56, sector[441] = 0x45, sector[442] = 0x4C, sector[443] = 0x4D;  // disk signature "VELM"
  // The same signature that ReadSector0 checks, so the image reads back through ReadMbrPartition.
  sector[510] = 0x55, sector[511] = 0xAA;
  {
    // Opened for input and output, so the file keeps its size.
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(sector.data()), 512);
    if (!out) {
      error = "cannot write the partition table of " + image.string();
      return false;
    }
  }
  // Looked up only after the image and its table exist, so a missing mkfs.fat leaves that file in
  // place without a filesystem.
  auto mkfs = FindProgram("mkfs.fat");
  if (mkfs.empty()) {
    error = "mkfs.fat is not installed (package dosfstools)";
    return false;
  }
  // Without -h the hidden-sector count stays 0: SeaBIOS does not mind, real firmware may.
  std::vector<std::string> argv = {mkfs.string(),
                                   "-F",
                                   "32",
                                   "-n",
                                   "VELMO",
                                   "--offset",
                                   "2048",
                                   "-h",
                                   "2048",
                                   image.string(),
                                   std::to_string((size - kStart) / 1024)};
  // The argv above formats the partition inside the file. --offset 2048 is in sectors, -h 2048
  // sets the hidden-sector count to the partition start, and the last argument is the size in KiB:
  // for 64 MiB, (67108864 - 1048576) / 1024 = 64512.
  ProcessResult r = RunProcess(argv, Options(LaunchMode::ReadMerged));
  if (!r.ok()) {
    // The error carries the command line, the merged output and any start error.
    error = "formatting failed: " + r.command_line + ": " + r.output + r.start_error;
    return false;
  }
  return true;
}

}  // namespace velmo
