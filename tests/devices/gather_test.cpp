// The real gathering of discovery's inputs, with the programs it runs answered by the test.

#include <gtest/gtest.h>

#include "devices/device_system.h"
#include "devices/discovery.h"
#include "fake_system.h"

namespace velmo {
namespace {

ProcessResult Answer(const std::string& output) {
  ProcessResult result;
  result.started = true;
  result.exit_code = 0;
  result.output = output;
  return result;
}

TEST(GatherTest, DevicesBlkidLeftOutAreAskedOneByOne) {
  // Without udev lsblk knows no file system: blkid is asked about the disk and its
  // partition in one run. blkid stops at the first device it fails on (the disk here,
  // caught while being written), so the partition must be asked on its own.
  std::vector<std::vector<std::string>> runs;
  DeviceSystem system;
  system.accessible = [](const std::string&, bool) { return true; };
  system.exists = [](const std::string&) { return true; };
  system.read_head = [](const std::string&, std::size_t) { return std::string(); };
  system.space = [](const std::string&) { return std::optional<std::pair<std::int64_t, std::int64_t>>(); };
  system.run = [&](const std::vector<std::string>& argv, const ProcessOptions&) {
    runs.push_back(argv);
    if (argv[0] == "lsblk") return Answer(LsblkFixture("no_udev.json"));
    if (argv.size() > 5) return Answer("");  // the batch: nothing after the failure
    if (argv.back() == "/dev/sdb1")
      return Answer("DEVNAME=/dev/sdb1\nLABEL=STICK\nUUID=1A2B-3C4D\nVERSION=FAT32\nTYPE=vfat\nUSAGE=filesystem\n");
    return Answer("");
  };
  std::string error;
  ScanInputs inputs = GatherScanInputs(system, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[1], (std::vector<std::string>{"blkid", "-p", "-o", "export", "/dev/sdb", "/dev/sdb1"}));
  EXPECT_EQ(runs[2], (std::vector<std::string>{"blkid", "-p", "-o", "export", "/dev/sdb"}));
  EXPECT_EQ(runs[3], (std::vector<std::string>{"blkid", "-p", "-o", "export", "/dev/sdb1"}));

  ScanOutcome outcome = Discover(inputs, ScanSettings{});
  ASSERT_EQ(outcome.offered.size(), 1u);
  EXPECT_EQ(outcome.offered[0].Device, "/dev/sdb1");
  EXPECT_EQ(outcome.offered[0].FileSystem, "FAT32");
  EXPECT_EQ(outcome.offered[0].VolumeLabel, "STICK");
  EXPECT_EQ(outcome.offered[0].VolumeSerial, "1A2B-3C4D");
}

}  // namespace
}  // namespace velmo
