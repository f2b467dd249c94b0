// A volume mounted for one command through udisks: mounted when it was not, unmounted
// at the end; a mounted one is left as found; a failed mount says what udisks said.

#include <gtest/gtest.h>

#include "devices/volume_mount.h"
#include "fake_system.h"

namespace velmo {
namespace {

class TemporaryMountTest : public ::testing::Test {
 protected:
  TemporaryMountTest() : machine("fat32_stick_unmounted.json") {
    machine.programs["udisksctl"] = [this](const std::vector<std::string>& argv) {
      if (argv[1] == "mount")
        return udisks_mounts ? Answer(0, "Mounted " + argv[3] + " at /media/alice/VELMO\n")
                             : Answer(1, "Error mounting " + argv[3] + ": Not authorized to perform operation\n");
      return Answer(0, "Unmounted " + argv[3] + ".\n");
    };
  }
  FakeMachine machine;
  bool udisks_mounts = true;
};

TEST_F(TemporaryMountTest, MountsForTheCommandAndUnmountsAtTheEnd) {
  DeviceSystem system = machine.System();
  {
    TemporaryMount mount(system, "/dev/sdb1", "", "/mnt/velmo-sdb1");
    ASSERT_TRUE(mount.ok()) << mount.output();
    EXPECT_TRUE(mount.mounted_here());
    EXPECT_EQ(mount.mount_point(), "/media/alice/VELMO");
    ASSERT_EQ(machine.commands.size(), 1u);
    EXPECT_EQ(machine.commands[0], "udisksctl mount -b /dev/sdb1 --no-user-interaction");
  }
  ASSERT_EQ(machine.commands.size(), 2u);
  EXPECT_EQ(machine.commands[1], "udisksctl unmount -b /dev/sdb1 --no-user-interaction");
}

TEST_F(TemporaryMountTest, AMountedVolumeIsLeftAsFound) {
  DeviceSystem system = machine.System();
  {
    TemporaryMount mount(system, "/dev/sdb1", "/media/alice/STICK", "/mnt/velmo-sdb1");
    EXPECT_TRUE(mount.ok());
    EXPECT_FALSE(mount.mounted_here());
    EXPECT_EQ(mount.mount_point(), "/media/alice/STICK");
    EXPECT_TRUE(mount.Release());
  }
  EXPECT_TRUE(machine.commands.empty());
}

TEST_F(TemporaryMountTest, AUserWhomUdisksRefusesGetsItsWordsAndNoFallback) {
  udisks_mounts = false;
  DeviceSystem system = machine.System();
  system.is_root = false;
  {
    TemporaryMount mount(system, "/dev/sdb1", "", "/mnt/velmo-sdb1");
    EXPECT_FALSE(mount.ok());
    EXPECT_NE(mount.output().find("Not authorized to perform operation"), std::string::npos) << mount.output();
  }
  // mount(8) is root's fallback only, and nothing is unmounted that was not mounted.
  EXPECT_EQ(machine.commands.size(), 1u);
  EXPECT_FALSE(machine.RanAnyOf({"mount", "umount"}));
}

}  // namespace
}  // namespace velmo
