// End-to-end: the UEFI menus the menu writers make boot a Linux entry under OVMF. The
// stick carries the tools archive's GRUB 2 set, the fixture live image's kernel and
// initrd, boot/grub/grub.cfg with the built-in head and tail, the Linux category menu
// and the GRUB2 menu MenuEuristico derives from the image's isolinux.cfg; key presses
// walk grub.cfg -> linux.cfg -> the derived menu -> the live entry.

#include <gtest/gtest.h>

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "menus/efi_menu.h"
#include "menus/menu_converters.h"
#include "platform/process.h"
#include "support/grub_screen.h"
#include "support/live_fixture.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

TEST(EfiMenuBoot, TheConvertedLinuxEntryBootsUnderUefi) {
  if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
  if (!OvmfInstalled()) GTEST_SKIP() << "OVMF is not installed (" << kOvmfCode << ")";
  TempDir dir;
  fs::path root = dir.path() / "root";
  std::string error;
  fs::path live = LiveFixtureIso(&error);
  if (live.empty()) GTEST_SKIP() << error;

  // The boot files as the build lays them out, and the image's files.
  const std::string archive = (fs::path(VELMO_HOME_DIR) / "VELMO_1").string();
  ASSERT_TRUE(RunMerged({"7z", "x", "-y", "-o" + root.string(), archive, "efi", "boot"}).ok());
  ASSERT_TRUE(RunMerged({"7z", "e", "-y", "-o" + root.string(), archive, "ISO/isolinux/copyng_VELMO"}).ok());
  ASSERT_TRUE(
      RunMerged({"7z", "x", "-y", "-o" + root.string(), live.string(), "casper", "isolinux/isolinux.cfg"}).ok());

  SilentUi ui;
  AppContext ctx(dir.path() / "home", ui);
  Software entry;
  entry.ID = "s-lnx-E2E-0001-01";
  entry.Name = "Live fixture";
  entry.SourceFile = kLinuxCatalogue;
  entry.TextHelp = "The fixture";
  entry.Rules = {{"PathMenuEFI", "/boot/grub/s-lnx-E2E-0001-01.cfg"}};
  ConverterJob job{root, "USB", &entry, "isolinux\\isolinux.cfg", "boot\\grub\\s-lnx-E2E-0001-01.cfg"};
  ASSERT_EQ(WriteGrubMenuFromSyslinux(job), ConverterResult::kWritten);
  SoftwareList main_list{entry};
  MenuBuild build;
  build.ctx = &ctx;
  build.build_mode = "ISO";
  build.output = root;
  build.main_list = &main_list;
  build.extra_ini = dir.path() / "home" / "CFG" / "extra.ini";
  ASSERT_TRUE(BuildEfiMenu(build));

  fs::path image = dir.path() / "stick.img";
  ASSERT_TRUE(RunMerged({"truncate", "-s", "96M", image.string()}).ok());
  ASSERT_TRUE(RunMerged({"sh", "-c", "echo 'start=2048, type=c, bootable' | sfdisk -q \"$0\"", image.string()}).ok());
  auto mkfs =
      RunMerged({"mkfs.fat", "-F", "32", "-n", "VELMO", "--offset", "2048", "-h", "2048", image.string(), "97280"});
  ASSERT_TRUE(mkfs.ok()) << mkfs.output;
  std::vector<std::string> mcopy = {"mcopy", "-s", "-Q", "-D", "o", "-i", image.string() + "@@1048576"};
  for (const auto& e : fs::directory_iterator(root)) mcopy.push_back(e.path().string());
  mcopy.push_back("::/");
  auto copied = RunMerged(mcopy);
  ASSERT_TRUE(copied.ok()) << copied.output;

  QemuDriver qemu;
  QemuOptions options;
  options.work_dir = dir.path();
  options.media = OvmfFirmware(dir.path());
  options.media.insert(options.media.end(), {"-drive", "file=" + image.string() + ",format=raw"});
  ASSERT_TRUE(qemu.Start(options)) << qemu.error();
  ASSERT_TRUE(qemu.WaitForSerial("Welcome to GRUB", seconds(180))) << qemu.Serial();
  // The head echoes and sleeps a few seconds before the menu; any key stops its
  // 30-second countdown, and "up" leaves the first entry (Linux) chosen.
  ASSERT_TRUE(qemu.WaitForScreen(IsGrubMenu, seconds(120))) << qemu.Serial().substr(0, 4000);
  PressAndWait(qemu, "up");
  for (const char* key : {"ret", "down", "ret", "down"}) PressAndWait(qemu, key);
  qemu.SendKey("ret");
  auto marker = qemu.WaitForSerial(kLiveFixtureMarker, seconds(180));
  ASSERT_TRUE(marker) << qemu.Serial().substr(0, 4000);
  EXPECT_NE(marker->find("boot=casper console=ttyS0"), std::string::npos) << *marker;
}

}  // namespace
}  // namespace velmo
