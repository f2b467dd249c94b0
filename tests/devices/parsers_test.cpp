// Needs installed programs: mkfs.fat
// The pure readers: lsblk's JSON in its older shape, mountinfo, swaps, and the FAT32
// header.

#include <gtest/gtest.h>

#include <fstream>

#include "devices/block_devices.h"
#include "devices/fat_volume.h"
#include "devices/volume_mount.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

// Feeds fixed text and byte buffers to the pure parsers for lsblk JSON, mountinfo, swaps and
// udisksctl output, and checks both the fields they produce and the input they reject. FatHead
// builds a boot sector plus FSInfo sector with chosen geometry, so ReadFat32Space can be tested on
// exact numbers and on damaged headers. The last test cross-checks ReadFat32Space against a volume
// made by mkfs.fat.
TEST(Lsblk, ReadsTheOlderShapeWithNumbersAndFlagsAsText) {
  // util-linux before 2.37 printed every value as a string.
  LsblkTree tree = ParseLsblk(R"({"blockdevices": [
      {"name": "sdb", "rm": "1", "size": "16008609792", "tran": "usb", "vendor": "SanDisk ", "model": "Cruzer Blade    ",
       "mountpoint": null,
       "children": [{"name": "sdb1", "rm": "1", "size": "16007561216", "fstype": "vfat", "label": "",
                     "mountpoint": "/media/alice/My Stick"}]}]})");
  ASSERT_TRUE(tree.ok());
  const BlockNode& disk = tree.devices.at(0);
  // Text values are converted: rm "1" becomes true, size becomes a number, and vendor and model
  // lose their trailing spaces.
  EXPECT_EQ(disk.rm, true);
  EXPECT_EQ(disk.size, 16008609792);
  EXPECT_EQ(disk.vendor, "SanDisk");
  EXPECT_EQ(disk.model, "Cruzer Blade");
  EXPECT_TRUE(disk.mountpoints.empty());
  EXPECT_FALSE(disk.label.has_value());  // absent stays apart from empty
  const BlockNode& part = disk.children.at(0);
  EXPECT_EQ(part.label, "");
  // The older single mountpoint field is read into the mountpoints list.
  EXPECT_EQ(part.mountpoints, std::vector<std::string>{"/media/alice/My Stick"});
}

TEST(Lsblk, RejectsWhatIsNotItsJson) {
  // Empty input and JSON without a blockdevices key both fail, while an empty device list is
  // valid.
  EXPECT_FALSE(ParseLsblk("").ok());
  EXPECT_FALSE(ParseLsblk("{\"devices\": []}").ok());
  EXPECT_TRUE(ParseLsblk("{\"blockdevices\": []}").ok());
}

TEST(Mounts, DecodesEscapesAndFindsTheSource) {
  // The malformed third line is dropped, leaving two entries; in the second, \040 decodes to a
  // space, and the optional fields before the lone dash are skipped so that fstype and source are
  // read from after it.
  auto mounts = ParseMountInfo(
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "90 27 8:17 / /media/alice/My\\040Stick rw,nosuid shared:44 master:1 - vfat /dev/sdb1 rw,uid=1000\n"
      "broken line\n");
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[1].maj_min, "8:17");
  EXPECT_EQ(mounts[1].target, "/media/alice/My Stick");
  EXPECT_EQ(mounts[1].fstype, "vfat");
  EXPECT_EQ(mounts[1].source, "/dev/sdb1");
  // The header line is skipped and only the first column of each entry is kept.
  EXPECT_EQ(ParseSwaps("Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n/dev/nvme0n1p3 partition\t16777212\t0\t-2\n"),
            std::vector<std::string>{"/dev/nvme0n1p3"});
}

TEST(Udisks, FindsTheMountFolderInBothForms) {
  // A trailing period is removed, a folder name containing spaces is kept whole, and error output
  // gives an empty string.
  EXPECT_EQ(ParseUdisksMounted("Mounted /dev/sdb1 at /media/alice/STICK.\n"), "/media/alice/STICK");
  EXPECT_EQ(ParseUdisksMounted("Mounted /dev/sdb1 at /media/alice/MY STICK\n"), "/media/alice/MY STICK");
  EXPECT_EQ(ParseUdisksMounted("Error mounting /dev/sdb1: GDBus.Error\n"), "");
}

// A FAT32 boot sector and FSInfo sector with the given geometry.
std::string FatHead(std::uint32_t total_sectors, std::uint32_t fat_size, std::uint32_t free_clusters) {
  // Fields are written little-endian at their boot-sector offsets; every byte not set stays zero.
  std::string head(kFatHeadBytes, '\0');
  auto put = [&](size_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) head[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(11, 512, 2);  // bytes per sector
  put(13, 8, 1);    // sectors per cluster
  put(14, 32, 2);   // reserved
  put(16, 2, 1);    // FATs
  put(32, total_sectors, 4);
  put(36, fat_size, 4);
  put(48, 1, 2);  // FSInfo sector
  // The FSInfo sector starts at byte 512 because sectors are 512 bytes and the header points to
  // sector 1.
  put(510, 0xAA55, 2);
  put(512, 0x41615252, 4);
  put(512 + 484, 0x61417272, 4);
  // Free-cluster count, which the tests vary to reach the valid, not-computed and stale cases.
  put(512 + 488, free_clusters, 4);
  return head;
}

TEST(Fat32Header, SizeAndFreeSpace) {
  // 1,000,000 sectors - 32 reserved - 2 x 1000 FAT sectors = 997,968 data sectors = 124,746 clusters of 4 KiB.
  auto space = ReadFat32Space(FatHead(1000000, 1000, 124745));
  ASSERT_TRUE(space.has_value());
  // Clusters are 512 × 8 = 4096 bytes, so total is 124746 × 4096 and free is 124745 × 4096.
  EXPECT_EQ(space->total, 124746LL * 4096);
  EXPECT_EQ(space->free, 124745LL * 4096);

  EXPECT_FALSE(ReadFat32Space(FatHead(1000000, 1000, 0xFFFFFFFF))->free.has_value());  // not computed
  // 200000 free clusters exceed the 124746 that exist, so the count is discarded.
  EXPECT_FALSE(ReadFat32Space(FatHead(1000000, 1000, 200000))->free.has_value());      // stale
  std::string fat16 = FatHead(1000000, 1000, 1);
  fat16[22] = 1;  // a 16-bit FAT size: FAT12/16
  EXPECT_FALSE(ReadFat32Space(fat16).has_value());
  std::string blank = FatHead(1000000, 1000, 1);
  // With the signature at byte 510 cleared, the whole header is rejected.
  blank[510] = 0;
  EXPECT_FALSE(ReadFat32Space(blank).has_value());
}

TEST(Fat32Header, AgreesWithMkfsFat) {
  TempDir dir;
  auto image = dir.path() / "fat.img";
  ProcessOptions quiet;
  quiet.mode = LaunchMode::ReadMerged;
  // -C creates the image file, and the count 65536 is in 1 KiB blocks, so the image is 64 MiB and
  // the usable total lands between 60 and 64 MiB.
  ASSERT_TRUE(RunProcess({"mkfs.fat", "-C", "-F", "32", image.string(), "65536"}, quiet).ok());
  std::ifstream in(image, std::ios::binary);
  std::string head(kFatHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  auto space = ReadFat32Space(head);
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(space->total, 60LL * 1024 * 1024);
  EXPECT_LT(space->total, 64LL * 1024 * 1024);
  ASSERT_TRUE(space->free.has_value());
  // Only the root directory's cluster is in use.
  EXPECT_GT(*space->free, 0);
  EXPECT_LE(space->total - *space->free, 4096);
}

}  // namespace
}  // namespace velmo
