// Needs installed programs: mkfs.fat
// libblkid's probe of real images: a FAT32 volume made by mkfs.fat, a disk with an MBR
// partition table, an empty file and a missing one.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/block_device.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Creates an empty file, then resize_file extends it to `size`; the added bytes read back as
// zeros, so the image carries no signature until something is written into it.
fs::path SparseFile(const fs::path& file, std::uintmax_t size) {
  std::ofstream(file, std::ios::binary).close();
  fs::resize_file(file, size);
  return file;
}

TEST(BlockProbeTest, ReadsTheFileSystemOfAFat32Volume) {
  if (FindProgram("mkfs.fat").empty()) GTEST_SKIP() << "mkfs.fat (dosfstools) is not installed";
  TempDir dir;
  // 64 << 20 is 67108864 bytes (64 MiB).
  const fs::path volume = SparseFile(dir.path() / "volume.img", 64 << 20);
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  // "-n" sets the volume label and "-i" the volume ID; the probe is expected to report that ID as
  // "1A2B-3C4D" and the label unchanged.
  auto made = RunProcess({"mkfs.fat", "-F", "32", "-n", "MY STICK", "-i", "1A2B3C4D", volume.string()}, options);
  ASSERT_TRUE(made.ok()) << made.output;

  auto tags = ProbeDevice(volume.string());
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tags->at("TYPE"), "vfat");
  EXPECT_EQ(tags->at("VERSION"), "FAT32");
  EXPECT_EQ(tags->at("LABEL"), "MY STICK");
  EXPECT_EQ(tags->at("UUID"), "1A2B-3C4D");
  EXPECT_EQ(tags->at("USAGE"), "filesystem");
}

TEST(BlockProbeTest, ReadsThePartitionTableOfADisk) {
  TempDir dir;
  // 8 << 20 is 8 MiB, which is 16384 sectors of 512 bytes.
  const fs::path disk = SparseFile(dir.path() / "disk.img", 8 << 20);
  // One FAT32 (LBA) partition from sector 2048 to the end, disk signature 12345678.
  std::string mbr(512, '\0');
  // Stores `v` little-endian, low byte first: 0x12345678 at offset 440 becomes the bytes 78 56 34
  // 12.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) mbr[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(440, 0x12345678);
  // The first partition entry begins at offset 446, and its byte 4 is the partition type.
  mbr[446 + 4] = 0x0C;
  // Offset 8 of the entry holds the start sector and offset 12 the sector count: 8 * 2048 - 2048 =
  // 14336 sectors, ending at sector 16383, the disk's last.
  put32(446 + 8, 2048);
  put32(446 + 12, 8 * 2048 - 2048);
  mbr[510] = static_cast<char>(0x55);
  mbr[511] = static_cast<char>(0xAA);
  {
    // Opening with in|out neither creates nor truncates, so the file keeps its 8 MiB and only the
    // first 512 bytes are replaced.
    std::fstream out(disk, std::ios::binary | std::ios::in | std::ios::out);
    out.write(mbr.data(), static_cast<std::streamsize>(mbr.size()));
  }
  auto tags = ProbeDevice(disk.string());
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tags->at("PTTYPE"), "dos");
  EXPECT_EQ(tags->at("PTUUID"), "12345678");
  // A partition table on its own is expected to produce no TYPE tag.
  EXPECT_EQ(tags->count("TYPE"), 0u);
}

TEST(BlockProbeTest, NothingRecognisedIsEmptyAndAMissingDeviceIsNoAnswer) {
  TempDir dir;
  const fs::path blank = SparseFile(dir.path() / "blank.img", 1 << 20);
  auto tags = ProbeDevice(blank.string());
  ASSERT_TRUE(tags.has_value());
  // An unrecognised image gives a present but empty map, while an unopenable path gives no map at
  // all.
  EXPECT_TRUE(tags->empty());
  EXPECT_FALSE(ProbeDevice((dir.path() / "missing.img").string()).has_value());
}

}  // namespace
}  // namespace velmo
