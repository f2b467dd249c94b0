// Needs installed programs: 7z xorriso mtools mkfs.fat syslinux
// A Windows installer whose sources/install.wim is larger than FAT32 can hold, built
// onto a FAT32 stick image by the real velmo-cli: the build refuses it with its message
// and ends normally, and nothing of the image lands on the stick. velmo-cli links every
// subsystem, so a second class of the same name in another subsystem (one definition of
// a 7-Zip listing member destroyed by the other's destructor) ends it by a signal here.
//
// The images are ISO 9660 level 3 (a file over 4 GiB in several extents) over a sparse
// install.wim. xorriso writes them to a pipe and dd keeps the runs of zeros as holes, so
// an image takes some 128 KiB of disk however large 7-Zip lists it; written straight to
// a file it would take its full 4 GiB and a minute of writing.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/archive_listing.h"
#include "platform/process.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInstaller = "s-win-INS-0901-01";
// Just over the limit: what xorriso reads and dd skips grows with the size.
constexpr std::uint64_t kWimSize = kFat32FileLimit + 1024 * 1024;

class LargeWimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyBuiltProgramFolder(home());
    EncipherInto(fs::path(VELMO_TEST_DATA) / "windows" / "QIX_WIN.xml", home() / "CFG" / "QIX_WIN.xml");
  }

  fs::path home() const { return dir_.path() / "home"; }

  // An installer-shaped image holding `small` files of a few bytes and a sparse
  // sources/install.wim of kWimSize; the run that wrote it is returned.
  ProcessResult MakeImage(const fs::path& iso, const std::string& name, const std::vector<std::string>& small) {
    const fs::path tree = dir_.path() / ("tree-" + name);
    for (const auto& file : small) WriteText(tree / file, file + " of " + name);
    WriteText(tree / "sources" / "install.wim", "");
    fs::resize_file(tree / "sources" / "install.wim", kWimSize);  // a hole, no data
    fs::create_directories(iso.parent_path());
    ProcessResult made =
        RunMerged({"bash", "-c",
                   // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one shell line, split for length
                   "set -o pipefail; xorriso -as mkisofs -iso-level 3 -R -J -V VELMO_WIN -o - \"$0\" "
                   "| dd of=\"$1\" bs=64K conv=sparse status=none",
                   tree.string(), iso.string()});
    fs::remove_all(tree);
    return made;
  }

  TempDir dir_;
};

TEST_F(LargeWimTest, AFat32StickRefusesAnInstallWimOverFourGigabytes) {
  struct Case {
    std::string name;
    std::vector<std::string> small;  // the image's other files
  };
  const Case cases[] = {
      // As a Windows installer has it: boot.wim beside install.wim, bootmgr and the store.
      {"setup", {"sources/boot.wim", "bootmgr", "boot/BCD", "boot/boot.sdi", "efi/boot/bootx64.efi"}},
      // The large WIM the only one in sources/.
      {"alone", {"bootmgr", "boot/BCD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = dir_.path() / "images" / ("velmo-win-" + c.name + ".iso");
    ProcessResult made = MakeImage(image, c.name, c.small);
    ASSERT_TRUE(made.ok()) << made.output;
    // The member is over the limit as 7-Zip lists it.
    ProcessResult listed = RunMerged({"7z", "l", image.string()});
    ASSERT_TRUE(listed.ok()) << listed.output;
    const auto over = WimsOverFat32Limit(ParseArchiveListing(listed.output));
    ASSERT_EQ(over.size(), 1u) << listed.output;
    EXPECT_EQ(over[0].name, "sources/install.wim");
    EXPECT_EQ(over[0].size, kWimSize);

    for (const std::vector<std::string>& step : {std::vector<std::string>{"deselect", "--all"},
                                                 {"assign", kInstaller, image.string()},
                                                 {"select", kInstaller}}) {
      ProcessResult r = RunCopiedCli(home(), step);
      ASSERT_TRUE(r.ok()) << step[0] << ": " << r.output;
    }
    // A FAT32 stick with room for the image (a sparse file, formatted by the build).
    const fs::path stick = dir_.path() / ("stick-" + c.name + ".img");
    ProcessResult built = RunCopiedCli(home(), {"build-usb", "--image", stick.string(), "--size", "5G"});
    EXPECT_EQ(built.exit_code, 1) << "-1: ended by a signal\n" << built.output;
    EXPECT_NE(built.output.find(image.string() + " contain file sources/install.wim greater than 4gb!"),
              std::string::npos)
        << built.output;
    EXPECT_NE(built.output.find("Error during extraction of file with size greater than 4GB to fs FAT32."),
              std::string::npos)
        << built.output;
    EXPECT_NE(built.output.find("not made"), std::string::npos) << built.output;
    const std::string critical = [&] {
      for (const auto& file : fs::directory_iterator(home() / "log"))
        if (file.path().filename().string().starts_with("critical_log_")) return ReadText(file.path()).value_or("");
      return std::string();
    }();
    EXPECT_NE(critical.find(image.string() + " contain file sources/install.wim greater than 4gb!"), std::string::npos)
        << critical;

    // The stick is there, without the refused image's files.
    ProcessResult root = RunMerged({"mdir", "-b", "-i", stick.string() + "@@1048576", "::/"}, 30000);
    ASSERT_TRUE(root.ok()) << root.output;
    for (const char* absent : {"::/sources", "::/WINA", "::/bootmgr"})
      EXPECT_EQ(root.output.find(absent), std::string::npos) << root.output;
    fs::remove(stick);
    fs::remove(image);
  }
}

}  // namespace
}  // namespace velmo
