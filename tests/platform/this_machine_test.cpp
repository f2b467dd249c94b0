// The operating-system boundary: temporary folders, rights on files, the head of a
// device node, and what this process knows about itself.

#include <gtest/gtest.h>

#include "platform/block_device.h"
#include "platform/files.h"
#include "platform/scratch_folder.h"
#include "platform/this_process.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFolderTest, EachIsNewPrivateAndEmptyAndGoesWithItsOwner) {
  fs::path kept;
  {
    ScratchFolder a("test"), b("test");
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_NE(a.path(), b.path());
    for (const auto& folder : {a.path(), b.path()}) {
      EXPECT_TRUE(fs::is_directory(folder));
      EXPECT_TRUE(fs::is_empty(folder));
      EXPECT_EQ(folder.filename().string().rfind("velmo-test-", 0), 0u) << folder;
      // Masking with group_all | others_all leaves none only when every group and other bit is
      // clear: mode 0700 passes, 0750 fails.
      EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    }
    kept = a.path();
    // A file inside proves the removal is recursive, not only of an empty folder.
    WriteText(kept / "file", "x");
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(ScratchFolderTest, AUniqueFolderIsNewPrivateAndNamedAsAsked) {
  TempDir dir;
  // Two calls with the same parent and prefix must still give two folders.
  const fs::path a = MakeUniqueFolder(dir.path(), "run-"), b = MakeUniqueFolder(dir.path(), "run-");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const auto& folder : {a, b}) {
    EXPECT_EQ(folder.parent_path(), dir.path());
    EXPECT_EQ(folder.filename().string().rfind("run-", 0), 0u) << folder;
    // The name is the four characters of "run-" plus six more, 4 + 6 = 10.
    EXPECT_EQ(folder.filename().string().size(), 10u) << folder;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  }
  // A parent that does not exist gives an empty path; it is not created.
  EXPECT_TRUE(MakeUniqueFolder(dir.path() / "missing", "run-").empty());
}

TEST(ScratchFolderTest, LeftoversOfAKilledProgramGoOthersStay) {
  // MakeScratchFolder returns a bare path with no owner object, so this test removes it itself at
  // the end; its parent is the place scanned for leftovers.
  fs::path mine = MakeScratchFolder("test");
  ASSERT_FALSE(mine.empty());
  // The id of a process that no longer runs (the largest pid Linux hands out, +1, never runs).
  fs::path dead = mine.parent_path() / "velmo-test-4194305-AbC123";
  // Same prefix as the scratch folders, but no process id in its name.
  fs::path other = mine.parent_path() / "velmo-notes";
  fs::create_directories(dead / "inside");
  fs::create_directories(other);
  // At least one: the dead folder; other leftovers in the shared parent may raise the count.
  EXPECT_GE(RemoveLeftoverScratchFolders(), 1);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(mine));  // this process still runs
  EXPECT_TRUE(fs::exists(other));
  fs::remove_all(mine);
  fs::remove_all(other);
}

TEST(MayOpenTest, FollowsThePermissions) {
  TempDir dir;
  const fs::path file = dir.path() / "image.img";
  WriteText(file, "data");
  // With owner_read alone, reading is allowed, and writing only as root.
  fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
  EXPECT_TRUE(MayOpen(file, false));
  // root may write whatever the bits say.
  EXPECT_EQ(MayOpen(file, true), RunningAsRoot());
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  EXPECT_TRUE(MayOpen(file, true));
  // A missing file gives false rather than an error.
  EXPECT_FALSE(MayOpen(dir.path() / "missing.img", false));
}

TEST(DeviceHeadTest, WritesTheStartAndKeepsTheRest) {
  TempDir dir;
  const fs::path disk = dir.path() / "disk.img";
  WriteText(disk, std::string(1024, 'x'));
  ASSERT_TRUE(WriteDeviceHead(disk.string(), "BOOTCODE"));
  EXPECT_EQ(fs::file_size(disk), 1024u);  // not cut to the bytes written
  // The 8 bytes written, then 2 of the old 'x', which shows the rest of the file was kept.
  EXPECT_EQ(ReadDeviceHead(disk.string(), 10), "BOOTCODExx");
  // A head longer than the device cannot be read whole.
  EXPECT_EQ(ReadDeviceHead(disk.string(), 2048), "");
  // Writing the head of a missing path reports failure.
  EXPECT_FALSE(WriteDeviceHead((dir.path() / "missing.img").string(), "BOOTCODE"));
}

// Refused after the open, so that the node cannot be swapped between the check and the
// open.
TEST(OpenBlockDeviceTest, WhatIsNoBlockDeviceIsRefusedByName) {
  TempDir dir;
  const fs::path file = dir.path() / "stick.img";
  WriteText(file, "stick");
  struct Case {
    std::string device;
    bool write;
    std::string error;
  } cases[] = {
      {file.string(), true, file.string() + " is not a block device"},
      {"/dev/null", false, "/dev/null is not a block device"},
      {dir.path().string(), false, dir.path().string() + " is not a block device"},
      {"/dev/velmo-no-such-disk", false, "cannot open /dev/velmo-no-such-disk: No such file or directory"},
      {dir.path().string(), true, "cannot open " + dir.path().string() + ": Is a directory"},
  };
  // The directory opened for reading opens and is then refused as no block device; opened for
  // writing it already fails at the open with the system's "Is a directory".
  for (const auto& c : cases) {
    std::string error;
    Descriptor disk = OpenBlockDevice(c.device, c.write, error);
    EXPECT_FALSE(disk.ok()) << c.device;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ThisProcessTest, KnowsItsProgramAndUser) {
  const fs::path folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  // The test binary itself must lie in the folder ExecutableFolder returns.
  EXPECT_TRUE(fs::exists(folder / "velmo_platform_tests"));
  const std::string user = CurrentUserName();
  EXPECT_FALSE(user.empty());
  // Root status and the user name must agree both ways.
  EXPECT_EQ(RunningAsRoot(), user == "root");
  const std::string os = OperatingSystemName();
  // The name ends with the word size of this build.
  EXPECT_TRUE(os.ends_with(" x64") || os.ends_with(" x32")) << os;
}

}  // namespace
}  // namespace velmo
