// Needs installed programs: 7z xorriso mtools mke2fs qemu-system-x86_64
// End-to-end: the fixture live image selected with a persistence file of 16 MB, built
// onto a stick image and booted in QEMU (SeaBIOS) through the stick's menus. The
// fixture's initramfs, asked for persistence by casper's "persistent" option, finds the
// file casper-rw at the root of the stick as casper does and reads its ext superblock:
// the file the build wrote, of the chosen size, with the rule's label.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "support/live_fixture.h"
#include "support/program_folder.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kLive = "s-lnx-PRS-0001-01";
constexpr const char* kPersistenceMarker = "VELMO-FIXTURE-PERSISTENCE ";

TEST(PersistenceBoot, TheBootedLiveImageFindsItsPersistenceFile) {
  if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
  std::string error;
  const fs::path live = LiveFixtureIso(&error);
  if (live.empty()) GTEST_SKIP() << error;
  TempDir dir;
  const fs::path home = dir.path() / "home", image = dir.path() / "images" / "velmo-live.iso";
  const fs::path stick = dir.path() / "stick.img";
  fs::create_directories(image.parent_path());
  fs::copy_file(live, image);
  CopyBuiltProgramFolder(home);
  EncipherInto(fs::path(VELMO_TEST_DATA) / "persistence" / "QIX_LNX.xml", home / "CFG" / "QIX_LNX.xml");
  for (const std::vector<std::string>& step : {std::vector<std::string>{"--yes", "assign", kLive, image.string()},
                                               {"--yes", "select", kLive, "--persistence", "16"},
                                               {"--yes", "build-usb", "--image", stick.string(), "--size", "96M"}}) {
    ProcessResult r = RunVelmoCli(home, step, LaunchMode::ReadMerged);
    ASSERT_EQ(r.exit_code, 0) << step[1] << ": " << r.output;
  }

  QemuDriver qemu;
  ASSERT_TRUE(qemu.Start(QemuOptions{
      "qemu-system-x86_64", 512, {"-drive", "file=" + stick.string() + ",format=raw,if=ide"}, dir.path() / "qemu"}))
      << qemu.error();
  // vesamenu's 640x480 main menu: HD, Tools, Linux, Reboot; the Linux menu's first entry
  // after "<==Back" opens the image's own menu, which starts its only entry.
  auto menu = qemu.WaitForScreen(IsVesaMenu, seconds(120));
  ASSERT_TRUE(menu) << "no boot menu; serial: " << qemu.Serial();
  for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
  std::this_thread::sleep_for(seconds(2));
  for (const char* key : {"down", "ret"}) qemu.SendKey(key);
  auto booted = qemu.WaitForSerial(kLiveFixtureMarker, seconds(180));
  ASSERT_TRUE(booted) << "no marker; serial: " << qemu.Serial();
  EXPECT_NE(booted->find(" persistent "), std::string::npos) << *booted;
  auto found = qemu.WaitForSerial(kPersistenceMarker, seconds(120));
  ASSERT_TRUE(found) << "no persistence look-up; serial: " << qemu.Serial();
  EXPECT_NE(found->find("/casper-rw size=" + std::to_string(16 << 20) + " magic=53ef label=casper-rw"),
            std::string::npos)
      << *found;
}

}  // namespace
}  // namespace velmo
