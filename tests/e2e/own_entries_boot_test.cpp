// End-to-end: two Extra entries of the person's own, added with velmo-cli — one installed
// by a derivate's rule script (the fixture live image under Ubuntu_DER), one started whole
// through memdisk (the fixture image again, which then boots by its own isolinux) — are
// listed, built onto a FAT32 stick image and boot from its Extra menu in QEMU (SeaBIOS)
// to the fixture's marker, each with the command line of its own road.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "support/live_fixture.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class OwnEntriesBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("qemu-system-x86_64").empty()) GTEST_SKIP() << "QEMU is not installed";
    std::string error;
    fs::path live = LiveFixtureIso(&error);
    if (live.empty()) GTEST_SKIP() << error;
    fs::create_directories(dir_.path() / "images");
    fs::copy_file(live, Image("velmo-live.iso"));
    fs::copy_file(live, Image("velmo-memdisk.iso"));
    CopyBuiltProgramFolder(Home());
    fs::remove(Home() / "CFG" / "QIX_EXT.xml");
  }

  fs::path Home() const { return dir_.path() / "home"; }
  fs::path Image(const std::string& name) const { return dir_.path() / "images" / name; }

  ProcessResult Cli(const std::vector<std::string>& args) {
    ProcessResult r = RunCopiedCli(Home(), args);
    last_output_ = r.output;
    return r;
  }
  // The ID "entry add" prints first on its line "ID<TAB>name".
  std::string AddEntry(std::vector<std::string> args) {
    args.insert(args.begin(), {"entry", "add"});
    ProcessResult r = Cli(args);
    EXPECT_TRUE(r.ok()) << r.output;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("s-ex-")) return line.substr(0, line.find('\t'));
    ADD_FAILURE() << "no ID in: " << r.output;
    return {};
  }

  // Boots the stick, opens "Menu Extra" (after HD and Tools) and starts its entry
  // `index` (0 = the first after "<==Back"); returns the marker line.
  std::string BootExtraEntry(const fs::path& stick, int index, const std::string& name) {
    QemuDriver qemu;
    const fs::path work = dir_.path() / name;
    fs::create_directories(work);
    EXPECT_TRUE(qemu.Start(
        QemuOptions{"qemu-system-x86_64", 512, {"-drive", "file=" + stick.string() + ",format=raw,if=ide"}, work}))
        << qemu.error();
    auto menu = qemu.WaitForScreen(IsVesaMenu, seconds(120));
    if (!menu) {
      ADD_FAILURE() << "no boot menu; serial: " << qemu.Serial();
      return {};
    }
    for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
    std::this_thread::sleep_for(seconds(2));
    for (int i = 0; i <= index; ++i) qemu.SendKey("down");
    qemu.SendKey("ret");
    auto line = qemu.WaitForSerial(kLiveFixtureMarker, seconds(180));
    if (!line) {
      ADD_FAILURE() << "no marker; serial: " << qemu.Serial();
      return {};
    }
    return *line;
  }

  TempDir dir_;
  std::string last_output_;
};

TEST_F(OwnEntriesBoot, DerivateAndMemdiskEntriesAddedFromTheCommandLineBootFromTheStick) {
  const std::string derived = AddEntry(
      {"Live Derived", "velmo-live.iso", "--derivate", "Ubuntu_DER", "--assign", Image("velmo-live.iso").string()});
  const std::string memdisk = AddEntry(
      {"Fixture Memdisk", "velmo-memdisk.iso", "--mode", "memdisk", "--assign", Image("velmo-memdisk.iso").string()});
  ASSERT_TRUE(derived.starts_with("s-ex-Ubu-")) << derived;
  ASSERT_TRUE(memdisk.starts_with("s-ex-ISO-")) << memdisk;

  ProcessResult listed = Cli({"list"});
  ASSERT_TRUE(listed.ok()) << listed.output;
  EXPECT_NE(
      listed.output.find("Extra\t" + derived + "\tLive Derived\t\tvelmo-live.iso\t" + Image("velmo-live.iso").string()),
      std::string::npos)
      << listed.output;
  EXPECT_NE(listed.output.find("Extra\t" + memdisk + "\tFixture Memdisk"), std::string::npos) << listed.output;

  ASSERT_TRUE(Cli({"select", derived, memdisk}).ok()) << last_output_;
  const fs::path stick = dir_.path() / "stick.img";
  ProcessResult built = Cli({"build-usb", "--image", stick.string(), "--size", "128M"});
  ASSERT_TRUE(built.ok()) << built.output;
  EXPECT_NE(built.output.find("The USB is Bootable"), std::string::npos) << built.output;

  // The derivate's menu line starts the kernel it extracted into the entry's own folder.
  const std::string derived_line = BootExtraEntry(stick, 0, "derived");
  EXPECT_NE(derived_line.find("live-media-path=/Liv"), std::string::npos) << derived_line;
  // memdisk starts the whole image, whose own isolinux passes its own command line.
  const std::string memdisk_line = BootExtraEntry(stick, 1, "memdisk");
  EXPECT_NE(memdisk_line.find("boot=casper console=ttyS0"), std::string::npos) << memdisk_line;
  EXPECT_EQ(memdisk_line.find("live-media-path"), std::string::npos) << memdisk_line;
}

}  // namespace
}  // namespace velmo
