// Needs installed programs: losetup mkfs.fat mtools syslinux
// Format and repair on a real block device: a loop device backed by a small image file.
// Skipped where loop devices are missing or not permitted. This machine's kernel may
// lack vfat, so nothing here relies on mounting the volume: blkid and mtools read it.

#include <gtest/gtest.h>

#include <fstream>

#include "app/context.h"
#include "devices/block_devices.h"
#include "devices/target_commands.h"
#include "platform/process.h"
#include "support/loop_device.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Runs real format and boot-sector repair commands against a loop device backed by a small image
// file, then checks the result with device probing, mtools listings and raw byte reads of the
// disk. Tool runs a helper program with merged output and a 60-second limit, and sets
// MTOOLS_SKIP_CHECK so mtools accepts a bare partition node. Probe turns a failed probe into an
// empty map, so a missing tag compares as an empty string instead of stopping the test. The
// fixture builds a real DeviceSession that does not offer to mount, and each test skips when the
// loop device cannot be attached.
ProcessResult Tool(const std::vector<std::string>& argv) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  options.timeout_ms = 60000;
  return RunProcess(argv, options);
}

std::map<std::string, std::string> Probe(const std::string& device) {
  return ProbeDevice(device).value_or(DeviceTags{});
}

class LoopDeviceTest : public ::testing::Test {
 protected:
  LoopDeviceTest() : ctx(home.path(), ui) {
    // A loop device is not removable.
    ctx.settings.WriteBool("USB", "HideHD", false);
    DeviceSystem system = DeviceSystem::Real();
    system.settle_ms = 3000;
    session = std::make_unique<DeviceSession>(system);
    // With mounting not offered, the session asks no mount question, so the single scripted answer
    // in the format test goes to the format's confirmation.
    session->offer_mount = false;
  }

  TempDir home;
  TempDir work;
  ScriptedUi ui;
  AppContext ctx;
  std::unique_ptr<DeviceSession> session;
};

TEST_F(LoopDeviceTest, FormatsFat32AndDiscoveryReadsTheNewVolume) {
  fs::path image = work.path() / "stick.img";
  ASSERT_TRUE(Tool({"truncate", "-s", "64M", image.string()}).ok());
  // The -i volume ID 12345678 must show in discovery as 1234-5678, and the label OLD lets the test
  // see that the format replaced it.
  ASSERT_TRUE(Tool({"mkfs.fat", "-F", "32", "-n", "OLD", "-i", "12345678", image.string()}).ok());
  LoopDevice loop(image, false);
  if (!loop.ok()) GTEST_SKIP() << loop.why();

  auto index = session->FindOffered(ctx, loop.device());
  ASSERT_TRUE(index.has_value()) << loop.device() << " is not offered";
  EXPECT_EQ(session->UsbList[*index].VolumeLabel, "OLD");
  EXPECT_EQ(session->UsbList[*index].VolumeSerial, "1234-5678");
  EXPECT_EQ(session->UsbList[*index].FileSystem, "FAT32");

  // The one scripted yes answers the format's confirmation question.
  ui.answers = {true};
  CommandResult result = FormatStick(ctx, *session);
  // Registered before the ASSERT below, so a volume the command mounted again is still unmounted
  // when a failed assertion ends the test early.
  if (const USB_info* chosen = session->Chosen(); chosen && chosen->Mounted()) loop.UnmountAtEnd(chosen->MountPoint);
  ASSERT_EQ(result.outcome, CommandOutcome::Done) << result.detail;
  // Where the kernel cannot mount FAT, the command says so instead of claiming it.
  EXPECT_EQ(ui.Reported("could not be mounted again"), result.remount_failed);

  auto tags = Probe(loop.device());
  EXPECT_EQ(tags["LABEL"], "VELMO");
  EXPECT_EQ(tags["VERSION"], "FAT32");
  // A serial that differs from 1234-5678 shows a new file system was written, not just a new
  // label.
  ASSERT_NE(tags["UUID"], "1234-5678");

  const USB_info* chosen = session->Chosen();
  std::string offered;
  for (const auto& item : session->items) offered += " [" + item + "]";
  ASSERT_NE(chosen, nullptr) << "offered after the format:" << offered;
  EXPECT_EQ(chosen->Device, loop.device());
  EXPECT_EQ(chosen->VolumeLabel, "VELMO");
  EXPECT_EQ(chosen->VolumeSerial, tags["UUID"]);
  // The 64 MiB image minus reserved and FAT sectors stays above 60 MiB, and a fresh volume has
  // less than 150000 bytes in use.
  EXPECT_GT(chosen->TotalSize, 60.0 * 1024 * 1024);
  EXPECT_LT(chosen->TotalSize - chosen->FreeSpace, 150000.0);
}

TEST_F(LoopDeviceTest, FixBootsectInstallsSyslinuxTheMbrAndTheActiveFlag) {
  const fs::path mbr = "/usr/lib/syslinux/mbr/mbr.bin";
  if (!fs::exists(mbr) || FindProgram("syslinux").empty()) GTEST_SKIP() << "syslinux is not installed";
  fs::path image = work.path() / "disk.img";
  ASSERT_TRUE(WriteOnePartitionDisk(image, 64));
  LoopDevice loop(image, true);
  if (!loop.ok()) GTEST_SKIP() << loop.why();
  const std::string part = loop.Partition(1);
  ASSERT_TRUE(Tool({"mkfs.fat", "-F", "32", "-n", "DATA", part}).ok());
  // The VELMO folder is where the repair must place ldlinux.sys, checked with mdir below.
  ASSERT_TRUE(Tool({"mmd", "-i", part, "::/VELMO"}).ok());

  auto index = session->FindOffered(ctx, part);
  ASSERT_TRUE(index.has_value()) << part << " is not offered";
  EXPECT_EQ(session->UsbList[*index].PartitionTable, "dos");
  EXPECT_EQ(session->UsbList[*index].PartitionNumber, 1);

  CommandResult result = FixBootSector(ctx, *session);
  ASSERT_EQ(result.outcome, CommandOutcome::Done) << result.detail;
  // BOOTSECT being unavailable is reported, yet the command still finishes and reports the stick
  // as bootable through syslinux.
  EXPECT_TRUE(ui.Reported("BOOTSECT is not available"));
  EXPECT_TRUE(ui.Reported(" ...The USB is Bootable"));

  EXPECT_NE(Tool({"mdir", "-a", "-b", "-i", part, "::/VELMO"}).output.find("ldlinux.sys"), std::string::npos);
  EXPECT_EQ(Probe(part)["LABEL"], "VELMO");
  // Only the first 440 bytes, the MBR's boot-code area, must equal syslinux's mbr.bin; the bytes
  // after them belong to the disk.
  std::string head(440, '\0'), code(440, '\0');
  std::ifstream(loop.device(), std::ios::binary).read(head.data(), 440);
  std::ifstream(mbr, std::ios::binary).read(code.data(), 440);
  EXPECT_TRUE(head == code) << "the disk does not start with syslinux's MBR";
  // The disk signature and the partition table behind the boot code are kept.
  const std::string table = DosTable(2048, 64 * 2048 - 2048);
  std::string tail(72, '\0');
  std::ifstream disk(loop.device(), std::ios::binary);
  disk.seekg(440);
  disk.read(tail.data(), 72);
  EXPECT_EQ(tail.substr(0, 4), table.substr(440, 4));
  EXPECT_EQ(tail.substr(450 - 440, 1), table.substr(450, 1));  // type
  EXPECT_EQ(tail.substr(454 - 440, 8), table.substr(454, 8));  // start and length
  EXPECT_EQ(tail.substr(510 - 440, 2), "\x55\xAA");
  // sfdisk's dump marks a partition bootable only when its active flag is set.
  EXPECT_NE(Tool({"sfdisk", "--dump", loop.device()}).output.find("bootable"), std::string::npos);
}

}  // namespace
}  // namespace velmo
