// Needs installed programs: 7z mkfs.fat losetup
// velmo-cli drives | format | fix-bootsect, run as a person would run them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// home is the program folder holding only the settings file; work holds the disk image behind the
// loop device.
struct DeviceCommandsTest : ::testing::Test {
  TempDir home;
  TempDir work;

  void SetUp() override {
    // A loop device is a fixed disk: show hard disks.
    WriteText(home.path() / "CFG" / "VELMO.ini", "[USB]\nHideHD=0\n");
  }
  // The default mode is kept for drives --json, whose output is parsed as one JSON document; the
  // tests pass ReadMerged where they read messages.
  ProcessResult Cli(std::vector<std::string> args, LaunchMode mode = LaunchMode::ReadHidden) {
    return RunVelmoCli(home.path(), std::move(args), mode);
  }
  // blkid -p probes the device itself and prints the label followed by a newline, hence the
  // "CLISTICK\n" comparisons.
  std::string Label(const std::string& device) {
    ProcessOptions options;
    options.mode = LaunchMode::ReadHidden;
    return RunProcess({"blkid", "-p", "-s", "LABEL", "-o", "value", device}, options).output;
  }
};

TEST_F(DeviceCommandsTest, ListsFormatsAndRefuses) {
  fs::path image = work.path() / "stick.img";
  // 64 MiB in 512-byte sectors is 67108864 / 512 = 131072, the TotalSectors expected below.
  ASSERT_TRUE(RunProcess({"truncate", "-s", "64M", image.string()}).ok());
  ASSERT_TRUE(RunProcess({"mkfs.fat", "-F", "32", "-n", "CLISTICK", image.string()}).ok());
  LoopDevice loop(image, false);
  if (!loop.ok()) GTEST_SKIP() << loop.why();

  ProcessResult drives = Cli({"drives", "--json"});
  ASSERT_EQ(drives.exit_code, 0) << drives.output;
  // With exceptions off, bad JSON gives a discarded value instead of throwing, which the next
  // assertion catches.
  auto doc = nlohmann::json::parse(drives.output, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << drives.output;
  const nlohmann::json* ours = nullptr;
  // If "offered" is absent, indexing inserts null, which has no items, so ours stays nullptr and
  // the assertion fails.
  for (const auto& item : doc["offered"])
    if (item["Device"] == loop.device()) ours = &item;
  ASSERT_NE(ours, nullptr) << drives.output;
  EXPECT_EQ((*ours)["VolumeLabel"], "CLISTICK");
  EXPECT_EQ((*ours)["FileSystem"], "FAT32");
  EXPECT_EQ((*ours)["DriveType"], "3");
  EXPECT_EQ((*ours)["TotalSectors"], "131072");
  // Only the presence of these fields is checked, since their values depend on the machine.
  for (const char* field : {"Letter", "DiskIndex", "VolumeSerial", "Model", "TotalSize", "FreeSpace", "PnpSerial"})
    EXPECT_TRUE(ours->contains(field)) << field;

  // Not confirmed (no terminal, no --yes): nothing happens.
  ProcessResult unconfirmed = Cli({"format", "--target", loop.device()}, LaunchMode::ReadMerged);
  EXPECT_EQ(unconfirmed.exit_code, 1) << unconfirmed.output;
  EXPECT_EQ(Label(loop.device()), "CLISTICK\n");

  ProcessResult formatted = Cli({"format", "--target", loop.device(), "--yes"}, LaunchMode::ReadMerged);
  EXPECT_EQ(formatted.exit_code, 0) << formatted.output;
  EXPECT_NE(formatted.output.find("Format " + loop.device() + " complete!"), std::string::npos) << formatted.output;
  EXPECT_EQ(Label(loop.device()), "VELMO\n");

  // The running system's root and a path that is no volume are refused.
  for (const char* target : {"/", "/nowhere"}) {
    for (const char* command : {"format", "fix-bootsect"}) {
      std::vector<std::string> args = {command, "--target", target};
      // Only format gets --yes, so its refusal must come from the target check and not from a
      // missing confirmation.
      if (std::string(command) == "format") args.push_back("--yes");
      ProcessResult refused = Cli(args, LaunchMode::ReadMerged);
      EXPECT_EQ(refused.exit_code, 1) << command << " " << target << "\n" << refused.output;
      EXPECT_NE(refused.output.find("is not one of the units VELMO offers"), std::string::npos) << refused.output;
    }
  }
}

// On a terminal, Ctrl+C at the format's question cancels it: exit code 130, the stick
// as it was.
TEST_F(DeviceCommandsTest, CtrlCAtTheFormatsQuestionLeavesTheStickAsItWas) {
  fs::path image = work.path() / "stick.img";
  ASSERT_TRUE(RunProcess({"truncate", "-s", "64M", image.string()}).ok());
  ASSERT_TRUE(RunProcess({"mkfs.fat", "-F", "32", "-n", "CLISTICK", image.string()}).ok());
  LoopDevice loop(image, false);
  if (!loop.ok()) GTEST_SKIP() << loop.why();

  // Runs the built executable on a terminal and presses Ctrl+C once the "[y/N]" question appears.
  TerminalRun run = RunOnTerminalPressingCtrlC(
      {std::string(VELMO_HOME_DIR) + "/velmo-cli", "--home", home.path().string(), "format", "--target", loop.device()},
      "[y/N]");
  EXPECT_TRUE(run.pressed) << run.output;
  // WEXITSTATUS means something only after a normal exit, so a process killed by the signal fails
  // here.
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  // 130 is 128 plus SIGINT's number 2, the cancelled code listed in the help.
  EXPECT_EQ(WEXITSTATUS(run.status), 130) << run.output;
  EXPECT_NE(run.output.find("Cancelled"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("complete!"), std::string::npos) << run.output;
  // The unchanged label shows that nothing was written before the cancel.
  EXPECT_EQ(Label(loop.device()), "CLISTICK\n");
}

}  // namespace
}  // namespace velmo
