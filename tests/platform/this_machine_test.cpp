// The operating-system boundary: temporary folders, rights on files, the head of a
// device node, and what this process knows about itself.

#include <gtest/gtest.h>

#include "platform/block_device.h"
#include "platform/files.h"
#include "platform/this_process.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(TempFolderTest, EachCallMakesANewPrivateEmptyFolder) {
  fs::path a = MakeTempFolder("velmo-test-");
  fs::path b = MakeTempFolder("velmo-test-");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const auto& folder : {a, b}) {
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(folder.filename().string().rfind("velmo-test-", 0), 0u) << folder;
    EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  }
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST(MayOpenTest, FollowsThePermissions) {
  TempDir dir;
  const fs::path file = dir.path() / "image.img";
  WriteText(file, "data");
  fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
  EXPECT_TRUE(MayOpen(file, false));
  // root may write whatever the bits say.
  EXPECT_EQ(MayOpen(file, true), RunningAsRoot());
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  EXPECT_TRUE(MayOpen(file, true));
  EXPECT_FALSE(MayOpen(dir.path() / "missing.img", false));
}

TEST(DeviceHeadTest, WritesTheStartAndKeepsTheRest) {
  TempDir dir;
  const fs::path disk = dir.path() / "disk.img";
  WriteText(disk, std::string(1024, 'x'));
  ASSERT_TRUE(WriteDeviceHead(disk.string(), "BOOTCODE"));
  EXPECT_EQ(fs::file_size(disk), 1024u);  // not cut to the bytes written
  EXPECT_EQ(ReadDeviceHead(disk.string(), 10), "BOOTCODExx");
  // A head longer than the device cannot be read whole.
  EXPECT_EQ(ReadDeviceHead(disk.string(), 2048), "");
  EXPECT_FALSE(WriteDeviceHead((dir.path() / "missing.img").string(), "BOOTCODE"));
}

TEST(ThisProcessTest, KnowsItsProgramAndUser) {
  const fs::path folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::exists(folder / "velmo_platform_tests"));
  const std::string user = CurrentUserName();
  EXPECT_FALSE(user.empty());
  EXPECT_EQ(RunningAsRoot(), user == "root");
  const std::string os = OperatingSystemName();
  EXPECT_TRUE(os.ends_with(" x64") || os.ends_with(" x32")) << os;
}

}  // namespace
}  // namespace velmo
