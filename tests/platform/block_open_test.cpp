// Needs installed programs: losetup
// A real block device (a loop device) opened for QEMU's disk: it opens with the access
// asked for, close-on-exec. (What is no block device: this_machine_test.cpp.)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/block_device.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(OpenBlockDeviceTest, ALoopDeviceOpensAsAsked) {
  TempDir dir;
  const fs::path image = dir.path() / "disk.img";
  ASSERT_TRUE(WriteOnePartitionDisk(image, 8));
  LoopDevice loop(image, false);
  if (!loop.ok()) GTEST_SKIP() << loop.why();
  struct stat node {};
  ASSERT_EQ(::stat(loop.device().c_str(), &node), 0);

  struct Case {
    bool write;
    int mode;
  } cases[] = {{false, O_RDONLY}, {true, O_RDWR}};
  for (const auto& c : cases) {
    std::string error;
    Descriptor disk = OpenBlockDevice(loop.device(), c.write, error);
    ASSERT_TRUE(disk.ok()) << error;
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(::fcntl(disk.get(), F_GETFL) & O_ACCMODE, c.mode);
    EXPECT_NE(::fcntl(disk.get(), F_GETFD) & FD_CLOEXEC, 0);
    struct stat opened {};
    ASSERT_EQ(::fstat(disk.get(), &opened), 0);
    EXPECT_EQ(opened.st_rdev, node.st_rdev);
    // The disk's boot record through the descriptor.
    std::string signature(2, '\0');
    ASSERT_EQ(::pread(disk.get(), signature.data(), 2, 510), 2);
    EXPECT_EQ(signature, "\x55\xAA");
  }
}

}  // namespace
}  // namespace velmo
