#include "app/master_boot_record.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace velmo {
namespace {

// Sector 0 with old boot code, a disk signature and the given 16-byte entries.
std::string Sector(const std::vector<std::string>& entries) {
  std::string sector(512, 'o');
  sector.replace(440, 6, "SIGN\0\0", 6);
  sector.replace(446, 64, std::string(64, '\0'));
  for (size_t i = 0; i < entries.size(); ++i) sector.replace(446 + 16 * i, 16, entries[i]);
  sector[510] = '\x55', sector[511] = '\xAA';
  return sector;
}

const std::string kFat = std::string("\x00\xfe\xff\xff\x0c\xfe\xff\xff\x00\x08\x00\x00\x00\x00\x01\x00", 16);
const std::string kLinuxActive = std::string("\x80\xfe\xff\xff\x83\xfe\xff\xff\x00\x08\x01\x00\x00\x00\x01\x00", 16);
const std::string kEmpty(16, '\0');

TEST(MasterBootRecordTest, PartitionsAreReadFromTheTable) {
  std::string sector = Sector({kFat, kLinuxActive});
  unsigned char type = 0;
  auto first = MbrPartition(sector, 1, &type);
  ASSERT_TRUE(first);
  EXPECT_EQ(type, 0x0c);
  EXPECT_EQ(first->offset, 2048 * 512);
  EXPECT_EQ(first->size, 0x10000LL * 512);
  EXPECT_TRUE(MbrPartition(sector, 2));
  EXPECT_FALSE(MbrPartition(sector, 3));
  EXPECT_FALSE(MbrPartition(sector, 5));
  // A FAT boot sector at sector 0 also ends in 55 AA; its "entries" are code.
  std::string boot_sector = Sector({std::string(16, '\x33')});
  EXPECT_FALSE(MbrPartition(boot_sector, 1));
  EXPECT_FALSE(MbrPartition(std::string(100, '\0'), 1));
}

TEST(MasterBootRecordTest, BootCodeInFrontAndOneActivePartition) {
  std::string sector = Sector({kFat, kLinuxActive, kEmpty});
  const std::string before = sector;
  std::string error;
  ASSERT_TRUE(PutBootRecord(sector, std::string(500, 'M'), 1, error)) << error;
  EXPECT_EQ(sector.substr(0, 440), std::string(440, 'M'));  // at most 440 bytes of code
  EXPECT_EQ(sector.substr(440, 6), before.substr(440, 6));  // the disk signature stays
  EXPECT_EQ(sector[446], '\x80');
  EXPECT_EQ(sector[462], '\x00');
  EXPECT_EQ(sector.substr(447, 15), before.substr(447, 15));
  EXPECT_EQ(sector.substr(463), before.substr(463));
}

TEST(MasterBootRecordTest, NothingChangesWhereThereIsNoTableOrPartition) {
  struct Case {
    std::string sector;
    std::string code;
    int partition;
    std::string error;
  };
  std::string unsigned_sector = Sector({kFat});
  unsigned_sector[511] = 0;
  for (const auto& c : std::vector<Case>{{unsigned_sector, "M", 1, "no MBR partition table"},
                                         {Sector({kFat}), "M", 2, "no partition 2"},
                                         {Sector({kFat}), "", 1, "no boot code"}}) {
    std::string sector = c.sector, error;
    EXPECT_FALSE(PutBootRecord(sector, c.code, c.partition, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(sector, c.sector);
  }
}

TEST(MasterBootRecordTest, BootCodeFileAndSyslinuxCommand) {
  TempDir dir;
  WriteText(dir.path() / "mbr.bin", std::string(512, 'b'));
  EXPECT_EQ(ReadBootCode(dir.path() / "mbr.bin"), std::string(440, 'b'));
  WriteText(dir.path() / "empty.bin", "");
  EXPECT_FALSE(ReadBootCode(dir.path() / "empty.bin"));
  EXPECT_FALSE(ReadBootCode(dir.path() / "missing.bin"));
  EXPECT_EQ(SyslinuxInstallCommand("VELMO", "/dev/sdb1"),
            (std::vector<std::string>{"syslinux", "--install", "--directory", "/VELMO", "/dev/sdb1"}));
  EXPECT_EQ(SyslinuxInstallCommand("efi", "s.img", 1048576),
            (std::vector<std::string>{"syslinux", "--install", "--directory", "/efi", "--offset", "1048576", "s.img"}));
}

}  // namespace
}  // namespace velmo
