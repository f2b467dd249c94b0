// Needs installed programs: 7z xorriso mtools mke2fs blkid
// A live image given a persistence file from the command line: "select --persistence"
// records the size, the built stick image holds the file with that size, formatted with
// the rule's label, and the menu the entry brings asks for it; "format-persistence"
// formats it again in place.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/live_fixture.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLive = "s-lnx-PRS-0001-01";

ProcessOptions Options(bool mtools = false) {
  ProcessOptions o;
  o.mode = LaunchMode::ReadMerged;
  o.timeout_ms = 600000;
  if (mtools) o.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  return o;
}

class PersistenceCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    fs::path live = LiveFixtureIso(&error);
    if (live.empty()) GTEST_SKIP() << error;
    fs::create_directories(dir.path() / "images");
    fs::copy_file(live, Image());
    CopyBuiltProgramFolder(Home());
    EncipherInto(fs::path(VELMO_TEST_DATA) / "persistence" / "QIX_LNX.xml", Home() / "CFG" / "QIX_LNX.xml");
  }
  fs::path Home() const { return dir.path() / "home"; }
  fs::path Image() const { return dir.path() / "images" / "velmo-live.iso"; }
  fs::path Stick() const { return dir.path() / "stick.img"; }
  ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), "--yes");
    ProcessResult r = RunVelmoCli(Home(), std::move(args), LaunchMode::ReadMerged);
    return r;
  }
  // The stick's file copied out of its first partition (at 1 MiB, as the image is made).
  fs::path CopyOut(const std::string& file) {
    fs::path out = dir.path() / fs::path(file).filename();
    fs::remove(out);
    ProcessResult r =
        RunProcess({"mcopy", "-n", "-i", Stick().string() + "@@1048576", "::/" + file, out.string()}, Options(true));
    EXPECT_TRUE(r.ok()) << r.output;
    return out;
  }
  std::string Blkid(const fs::path& file, const std::string& tag) {
    ProcessResult r = RunProcess({"blkid", "-p", "-o", "value", "-s", tag, file.string()}, Options());
    std::string value = r.output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  TempDir dir;
};

TEST_F(PersistenceCommandTest, TheStickHoldsTheFileOfTheChosenSizeAndTheMenuAsksForIt) {
  ProcessResult r = Cli({"assign", kLive, Image().string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // An entry that cannot keep a persistence file refuses the option.
  r = Cli({"select", "s-uti-GRB-0206-01", "--persistence", "16"});
  EXPECT_NE(r.exit_code, 0) << r.output;
  r = Cli({"select", kLive, "--persistence", "16"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The size is kept with the selection, as the window keeps it.
  EXPECT_NE(r.output.find("Persistence Live"), std::string::npos) << r.output;

  r = Cli({"build-usb", "--image", Stick().string(), "--size", "96M"});
  ASSERT_EQ(r.exit_code, 0) << r.output;

  fs::path file = CopyOut("casper-rw");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 16u << 20);
  std::string type = Blkid(file, "TYPE");
  EXPECT_TRUE(type == "ext2" || type == "ext4") << type;
  EXPECT_EQ(Blkid(file, "LABEL"), "casper-rw");

  // The menu line the entry brings carries casper's persistence option.
  fs::path menu = CopyOut("prs/isolinux/syslinux.cfg");
  std::ifstream in(menu);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(
      text.find("append initrd=/prs/casper/initrd boot=casper console=ttyS0 no_timer_check persistent quiet splash"),
      std::string::npos)
      << text;

  // Formatted again in place: a fresh file system (a new UUID), the same label and size.
  std::string uuid = Blkid(file, "UUID");
  r = Cli({"format-persistence", kLive, "--image", Stick().string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  fs::path again = CopyOut("casper-rw");
  EXPECT_EQ(fs::file_size(again), 16u << 20);
  EXPECT_EQ(Blkid(again, "LABEL"), "casper-rw");
  EXPECT_NE(Blkid(again, "UUID"), uuid);
  // An entry without a persistence file on the stick is refused.
  r = Cli({"format-persistence", "s-uti-GRB-0206-01", "--image", Stick().string()});
  EXPECT_NE(r.exit_code, 0) << r.output;
}

TEST_F(PersistenceCommandTest, WithoutTheOptionTheBuildMakesNoPersistenceFile) {
  ASSERT_EQ(Cli({"assign", kLive, Image().string()}).exit_code, 0);
  ASSERT_EQ(Cli({"select", kLive}).exit_code, 0);
  ProcessResult r = Cli({"build-usb", "--image", Stick().string(), "--size", "64M"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ProcessResult dir_list = RunProcess({"mdir", "-b", "-i", Stick().string() + "@@1048576", "::/"}, Options(true));
  EXPECT_EQ(dir_list.output.find("casper-rw"), std::string::npos) << dir_list.output;
  fs::path menu = CopyOut("prs/isolinux/syslinux.cfg");
  std::ifstream in(menu);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("persistent"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmo
