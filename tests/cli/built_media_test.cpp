// Needs installed programs: 7z xorriso mtools fsck.fat blkid
// What a built stick image and a built ISO hold, checked with the system's own tools
// (no boot): every line of the Tools menu names a kernel that is on the medium, the
// stick's volume label "VELMO" is where blkid and /dev/disk/by-label look for it, the
// FAT is clean, and an assigned entry's menu line has its help text. Besides: what is
// refused before a build starts, and the question for a file that is no image.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGrubRescue = "s-uti-GRB-0206-01";
constexpr const char* kGrubRescueIso = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso";
constexpr std::int64_t kPartitionStart = 2048 * 512;

ProcessResult Tool(const std::vector<std::string>& argv) {
  ProcessOptions o;
  o.mode = LaunchMode::ReadMerged;
  o.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  o.timeout_ms = 120000;
  return RunProcess(argv, o);
}

// The kernels ("LINUX x" / "KERNEL x" lines) of a syslinux menu.
std::vector<std::string> Kernels(const std::string& menu) {
  std::vector<std::string> kernels;
  std::istringstream in(menu);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, path;
    words >> word >> path;
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((word == "LINUX" || word == "KERNEL") && !path.empty()) kernels.push_back(path);
  }
  return kernels;
}

class BuiltMediaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    CopyBuiltProgramFolder(Home());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!fs::exists(kGrubRescueIso)) GTEST_SKIP() << kGrubRescueIso << " is not installed (grub-rescue-pc)";
    ProcessResult r = Cli({"deselect", "--all"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    r = Cli({"assign", kGrubRescue, kGrubRescueIso});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    r = Cli({"select", kGrubRescue});
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }

  static fs::path Home() { return dir_->path() / "home"; }
  ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), "--yes");
    return RunVelmoCli(Home(), std::move(args), LaunchMode::ReadMerged);
  }

  static TempDir* dir_;
};

TempDir* BuiltMediaTest::dir_ = nullptr;

TEST_F(BuiltMediaTest, StickImageHoldsTheToolsKernelsAndTheLabelInBothPlaces) {
  fs::path stick = dir_->path() / "stick.img";
  ProcessResult built = Cli({"build-usb", "--image", stick.string(), "--size", "128M"});
  ASSERT_EQ(built.exit_code, 0) << built.output;
  const std::string drive = stick.string() + "@@" + std::to_string(kPartitionStart);

  ProcessResult menu = Tool({"mtype", "-i", drive, "::/VELMO/tools.cfg"});
  ASSERT_TRUE(menu.ok()) << menu.output;
  std::vector<std::string> kernels = Kernels(menu.output);
  ASSERT_FALSE(kernels.empty()) << menu.output;
  for (const auto& kernel : kernels) {
    ProcessResult found = Tool({"mdir", "-b", "-i", drive, "::" + kernel});
    EXPECT_TRUE(found.ok()) << kernel << " is not on the stick: " << found.output;
  }

  // blkid reads the label of the root folder as LABEL (what udev links by-label), the
  // boot sector's as LABEL_FATBOOT.
  ProcessResult blkid = Tool({"blkid", "-p", "-O", std::to_string(kPartitionStart), stick.string()});
  ASSERT_TRUE(blkid.ok()) << blkid.output;
  EXPECT_NE(blkid.output.find(" LABEL=\"VELMO\""), std::string::npos) << blkid.output;
  EXPECT_NE(blkid.output.find("LABEL_FATBOOT=\"VELMO\""), std::string::npos) << blkid.output;

  // fsck.fat reads a whole device: the partition is copied out first.
  fs::path partition = dir_->path() / "partition.img";
  ProcessResult dd = Tool({"dd", "if=" + stick.string(), "of=" + partition.string(), "bs=1M", "skip=1", "status=none"});
  ASSERT_TRUE(dd.ok()) << dd.output;
  ProcessResult fsck = Tool({"fsck.fat", "-n", partition.string()});
  EXPECT_EQ(fsck.exit_code, 0) << fsck.output;
  EXPECT_EQ(fsck.output.find("label"), std::string::npos) << fsck.output;
  fs::remove(partition);
}

// Besides the tools' kernels, the menu line of the entry assigned with "velmo-cli assign"
// (each command a new run that reads the assignment back) has the catalogue's help text.
TEST_F(BuiltMediaTest, IsoHoldsTheToolsKernelsAndTheEntrysHelpText) {
  fs::path iso = dir_->path() / "velmo.iso";
  ProcessResult built = Cli({"build-iso", "--output", iso.string()});
  ASSERT_EQ(built.exit_code, 0) << built.output;
  fs::path out = dir_->path() / "iso-files";
  ProcessResult menu = Tool({"7z", "x", "-y", "-o" + out.string(), iso.string(), "VELMO/*.cfg"});
  ASSERT_TRUE(menu.ok()) << menu.output;
  std::vector<std::string> kernels = Kernels(ReadText(out / "VELMO" / "tools.cfg").value_or(""));
  ASSERT_FALSE(kernels.empty());
  ProcessResult listing = Tool({"7z", "l", "-ba", "-slt", iso.string()});
  ASSERT_TRUE(listing.ok()) << listing.output;
  for (const auto& kernel : kernels)
    EXPECT_NE(listing.output.find("Path = " + kernel.substr(1) + "\n"), std::string::npos)
        << kernel << " is not in the image";

  const std::string help =
      "        GRUB 2 rescue image: a GRUB command line that can find and boot an installed system by hand.";
  std::string menus;
  for (const auto& file : fs::directory_iterator(out / "VELMO")) menus += ReadText(file.path()).value_or("");
  EXPECT_NE(menus.find("TEXT HELP\r\n" + help + "\r\nENDTEXT"), std::string::npos) << menus;
}

// Refused before anything is built, with the reason on the screen: an ISO in a folder
// that takes no new file (/proc refuses root too; a folder without write permission
// everyone else) and a build of nothing, ISO or stick (no stick image is made for it).
TEST_F(BuiltMediaTest, RefusedBeforeTheBuild) {
  const fs::path locked = dir_->path() / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  const fs::path stick = dir_->path() / "nothing.img";
  struct Case {
    bool selected;
    std::vector<std::string> args;
    std::string says;
  };
  std::vector<Case> cases = {
      {true, {"build-iso", "--output", "/proc/velmo.iso"}, "The ISO cannot be written: cannot write in /proc: "},
      {false,
       {"build-iso", "--output", (dir_->path() / "nothing.iso").string()},
       "Nothing is selected: tick the images to put on the ISO first."},
      {false,
       {"build-usb", "--image", stick.string(), "--size", "128M"},
       "Nothing is selected: tick the images to put on the USB first."},
  };
  if (::geteuid() != 0)
    cases.push_back({true,
                     {"build-iso", "--output", (locked / "velmo.iso").string()},
                     "The ISO cannot be written: cannot write in " + locked.string() + ": "});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    if (!c.selected) {
      ASSERT_EQ(Cli({"deselect", "--all"}).exit_code, 0);
    }
    ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Starting to make VELMO"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Summary"), std::string::npos) << r.output;
    if (!c.selected) {
      ASSERT_EQ(Cli({"select", kGrubRescue}).exit_code, 0);
    }
  }
  EXPECT_FALSE(fs::exists(stick));
  EXPECT_FALSE(fs::exists(dir_->path() / "nothing.iso"));
  fs::permissions(locked, fs::perms::owner_all, fs::perm_options::replace);
}

// "velmo-cli assign" questions a file 7-Zip cannot read as a disc or disk image as it
// questions a name the entry does not expect: without a terminal and without --yes the
// answer is No and nothing is assigned; --yes assigns it.
TEST_F(BuiltMediaTest, AssignQuestionsAFileThatIsNoImage) {
  const fs::path text = dir_->path() / "notes" / "grub-rescue-cdrom.iso";
  fs::create_directories(text.parent_path());
  WriteText(text, "not an image, only text\n");
  const std::string question = "7-Zip cannot read grub-rescue-cdrom.iso as a disc or disk image.";
  ProcessResult refused = RunVelmoCli(Home(), {"assign", kGrubRescue, text.string()}, LaunchMode::ReadMerged);
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
  EXPECT_NE(refused.output.find(question), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("use --yes"), std::string::npos) << refused.output;
  ProcessResult list = Cli({"list", "--json"});
  EXPECT_NE(list.output.find(kGrubRescueIso), std::string::npos) << list.output;
  EXPECT_EQ(list.output.find(text.string()), std::string::npos) << list.output;

  ProcessResult accepted = Cli({"assign", kGrubRescue, text.string()});
  EXPECT_EQ(accepted.exit_code, 0) << accepted.output;
  EXPECT_NE(accepted.output.find(question), std::string::npos) << accepted.output;
  list = Cli({"list", "--json"});
  EXPECT_NE(list.output.find(text.string()), std::string::npos) << list.output;
  // The real one again for the other tests; a real image is not questioned.
  ProcessResult back = RunVelmoCli(Home(), {"assign", kGrubRescue, kGrubRescueIso}, LaunchMode::ReadMerged);
  EXPECT_EQ(back.exit_code, 0) << back.output;
  EXPECT_EQ(back.output.find("disc or disk image"), std::string::npos) << back.output;
}

// Through a pipe a build prints one line per event: what the window shows both in its
// status bar and its report is printed once, no status panel's number is shown, and the
// tools archive's rule scripts' paths are written with "/".
TEST_F(BuiltMediaTest, IsoBuildThroughAPipePrintsEachLineOnce) {
  fs::path iso = dir_->path() / "piped.iso";
  ProcessResult built = Cli({"build-iso", "--output", iso.string()});
  ASSERT_EQ(built.exit_code, 0) << built.output;
  std::map<std::string, int> seen;
  for (const auto& line : NonEmptyLines(built.output)) {
    EXPECT_EQ(line.find("[status"), std::string::npos) << line;
    EXPECT_EQ(line.find('\\'), std::string::npos) << line;
    // The report's rulers come back between its parts.
    if (line.find_first_not_of('-') == std::string::npos) continue;
    EXPECT_EQ(++seen[line], 1) << "twice: " << line;
  }
  // The report's content stays.
  for (const char* said : {"Verification successful!!", "Starting to make VELMO ISO",
                           " ...Extracting from ISO/isolinux/*.C32 --> isolinux config files", "ISO Built!"})
    EXPECT_NE(built.output.find(said), std::string::npos) << said << "\n" << built.output;
}

}  // namespace
}  // namespace velmo
