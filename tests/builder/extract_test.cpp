// Needs installed programs: 7z xorriso

#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "builder/extract.h"
#include "builder/rules/iso_hybrid.h"
#include "builder/rules/rule_interpreter.h"
#include "platform/process.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Skips when 7z or xorriso is missing. Otherwise it builds a Rock Ridge and Joliet ISO from a
// small tree: a 300000-byte kernel, a 200000-byte initrd, an isolinux config, a .disk folder and a
// wim.
class ExtractTest : public BuilderTest {
 protected:
  void SetUp() override {
    if (FindProgram("7z").empty() || FindProgram("xorriso").empty()) GTEST_SKIP() << "7z and xorriso needed";
    fs::path tree = dir.path() / "tree";
    WriteText(tree / "isolinux" / "isolinux.cfg", "default live\nlabel live\n  append quiet\n");
    WriteText(tree / "casper" / "vmlinuz", std::string(300000, 'k'));
    WriteText(tree / "casper" / "initrd", std::string(200000, 'i'));
    WriteText(tree / ".disk" / "info", "Test Linux 1.0\n");
    WriteText(tree / "sources" / "boot.wim", "wim");
    image = dir.path() / "images" / "test live.iso";
    auto made = RunProcess({"xorriso", "-as", "mkisofs", "-r", "-J", "-o", image.string(), tree.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    // The image's file size sets the limit that bar 1 must stay below.
    th.progress.ImageSize = static_cast<std::int64_t>(fs::file_size(image));
  }
  fs::path image;
};

TEST_F(ExtractTest, ExtractsEachPatternWithProgressBelowTheImageSize) {
  // Bytes already done by earlier entries, which bar 2 adds before the extracted bytes.
  th.progress.DoneBytes = 5000000;
  // "ISOLINUX" still extracts the lower-case isolinux folder. .disk is not among the patterns, so
  // it stays out.
  EXPECT_TRUE(Extract(th, image.string(), "x", "ISOLINUX casper", ""));
  EXPECT_EQ(ReadText(base() / "isolinux" / "isolinux.cfg"), "default live\nlabel live\n  append quiet\n");
  EXPECT_EQ(fs::file_size(base() / "casper" / "vmlinuz"), 300000u);
  EXPECT_FALSE(fs::exists(base() / ".disk"));
  EXPECT_EQ(th.progress.ImageDone,
            300000 + 200000 + static_cast<std::int64_t>(fs::file_size(base() / "isolinux/isolinux.cfg")));

  auto bar1 = Of("bar1");
  // At least one per extracted file; 7-Zip's percentage may move it between files too
  // (the patterns go in one run, which a loaded machine makes long enough for that).
  ASSERT_GE(bar1.size(), 3u);
  std::int64_t last = 0;
  for (const auto& b : bar1) {
    EXPECT_GE(b.value, last);
    EXPECT_LT(b.value, th.progress.ImageSize);
    last = b.value;
  }
  // Bar 2 counts in thousands: 5000000 plus 500000 for kernel and initrd plus the config size,
  // divided by 1000.
  EXPECT_EQ(Of("bar2").back().value, (5000000 + th.progress.ImageDone) / 1000);
  // Space notifications come only from direct builds.
  EXPECT_TRUE(Of("space").empty());  // not a direct build
  // The panel names the first pattern, and its last text clears the panel.
  EXPECT_EQ(Of("panel").front().text, " ...Extracting from " + image.string() + " --> ISOLINUX");
  EXPECT_EQ(Of("panel").back().text, "");
  EXPECT_EQ(Of("report").front().text, " ...Extracting from " + image.string());
}

TEST_F(ExtractTest, BarOneStopsShortOfTheImageSize) {
  // With a limit smaller than the data, every bar 1 position is held at 999, one below the limit.
  th.progress.ImageSize = 1000;  // smaller than what is extracted
  EXPECT_TRUE(Extract(th, image.string(), "x", "casper", ""));
  auto bar1 = Of("bar1");
  ASSERT_EQ(bar1.size(), 2u);  // vmlinuz and initrd moved it; a silent extraction would not
  for (const auto& b : bar1) EXPECT_EQ(b.value, 999);
}

TEST_F(ExtractTest, FlattenIntoASubFolderAndDotPatternsGoToTheStickRoot) {
  // The value reads mode|patterns|subfolder. Mode "e" drops the archive's folders, so the config
  // lands straight in VELMO/live.
  RunRule(th, entry, "Extract", "e|isolinux/*.cfg|VELMO/live");
  EXPECT_TRUE(fs::exists(base() / "VELMO" / "live" / "isolinux.cfg"));
  // A pattern starting with a dot goes to the stick root, not to the temporary base.
  RunRule(th, entry, "Extract", "x|.disk");
  EXPECT_EQ(ReadText(th.target.Root / ".disk" / "info"), "Test Linux 1.0\n");
  EXPECT_FALSE(fs::exists(base() / ".disk"));
  // Patterns of one rule that go to different places: each file where its pattern says.
  fs::remove_all(th.target.Root / ".disk");
  // In one rule, each pattern goes to its own place: casper and isolinux to the base, .disk to the
  // stick root.
  RunRule(th, entry, "Extract", "x|casper .disk isolinux");
  EXPECT_EQ(fs::file_size(base() / "casper" / "initrd"), 200000u);
  EXPECT_TRUE(fs::exists(base() / "isolinux" / "isolinux.cfg"));
  EXPECT_EQ(ReadText(th.target.Root / ".disk" / "info"), "Test Linux 1.0\n");
  EXPECT_FALSE(fs::exists(base() / ".disk"));
  EXPECT_FALSE(fs::exists(th.target.Root / "casper"));
  // In an ISO build the temporary folder is the root.
  th.options.Mode = "ISO";
  RunRule(th, entry, "Extract", "x|.disk");
  EXPECT_TRUE(fs::exists(base() / ".disk" / "info"));
}

TEST_F(ExtractTest, DirectBuildsCountTheSpaceUsed) {
  th.options.Direct = true;
  EXPECT_TRUE(Extract(th, image.string(), "x", "casper", ""));
  std::int64_t used = 0;
  for (const auto& s : Of("space")) used += s.value;
  // 500000 is the kernel plus the initrd.
  EXPECT_EQ(used, 500000);
  // An entry already present is extracted again, but adds no space.
  th.entry.AlreadyPresent = true;
  events.clear();
  EXPECT_TRUE(Extract(th, image.string(), "x", "casper", ""));
  EXPECT_FALSE(Of("bar1").empty());  // the files were extracted again, only not counted
  EXPECT_TRUE(Of("space").empty());
}

TEST_F(ExtractTest, PathUsbNamesAnImageOnTheBase) {
  fs::create_directories(base() / "inner");
  fs::copy_file(image, base() / "inner" / "img.iso");
  // "Path_USB\" and backslashes are resolved against the build base. The optional fourth field
  // names the output folder.
  RunRule(th, entry, "ExtractFromFile", "Path_USB\\INNER\\img.iso|x|casper/initrd|out");
  EXPECT_TRUE(fs::exists(base() / "out" / "casper" / "initrd"));
  // Without a fourth field, mode "e" puts the file beside the inner image.
  RunRule(th, entry, "ExtractFromFileTemp", "inner/img.iso|e|casper/vmlinuz");
  EXPECT_TRUE(fs::exists(base() / "inner" / "vmlinuz"));
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ExtractTest, MissingArchivesAndBadModesAreErrorLines) {
  // A missing archive still returns true; the failure becomes an error line instead of stopping
  // the build.
  EXPECT_TRUE(Extract(th, (dir.path() / "none.iso").string(), "x", "boot", ""));
  RunRule(th, entry, "ExtractFromFileTemp", "none.iso|x|boot");
  EXPECT_TRUE(Extract(th, image.string(), "d", "casper", ""));  // 7-Zip's delete must never run
  // Each error line ends in CRLF and names the rule that failed.
  EXPECT_EQ(ErrorLog(), "Extract: File " + (dir.path() / "none.iso").string() + " not found\r\n" +
                            "ExtractFromFileTemp: none.iso not found\r\n" + "Extract: mode d not allowed\r\n");
  EXPECT_TRUE(fs::exists(image));
}

TEST_F(ExtractTest, ASubFolderLeavingTheBaseIsRefused) {
  // A subfolder reaching outside the base is refused before anything is written.
  RunRule(th, entry, "Extract", "x|casper|..\\escape");
  EXPECT_FALSE(fs::exists(dir.path() / "escape"));
  EXPECT_EQ(ErrorLog(), "Rule path ..\\escape refused: it leaves its folder\r\n");
}

TEST_F(ExtractTest, Fat32RefusesAWimOverFourGigabytes) {
  fs::path tar = MakeHugeWimArchive(dir.path() / "images" / "win.tar");
  entry.IsoFile = "win.tar";
  // The size is read from the archive listing, before extraction: the rule fails, a critical log
  // line names the archive, and neither files nor bar 1 moves appear.
  EXPECT_FALSE(RunRule(th, entry, "Extract", "x|sources/*.wim boot"));
  EXPECT_NE(ReadText(ctx.log.CriticalLogPath())
                .value_or("")
                .find(tar.string() + " contain file sources/install.wim greater than 4gb!"),
            std::string::npos);
  EXPECT_FALSE(Of("report").empty());
  EXPECT_FALSE(fs::exists(base() / "sources"));  // nothing was extracted
  EXPECT_TRUE(Of("bar1").empty());
  // NTFS, or an ISO build, takes it.
  th.target.FileSystem = "NTFS";
  EXPECT_TRUE(RunRule(th, entry, "Extract", "x|sources/*.wim"));
  th.target.FileSystem = "FAT32";
  th.options.Mode = "ISO";
  EXPECT_TRUE(RunRule(th, entry, "Extract", "x|sources/*.wim"));
}

TEST_F(ExtractTest, IsoHybridPointsTheEntryAtTheInnerImage) {
  fs::path outer_tree = dir.path() / "outer";
  WriteText(outer_tree / "readme.txt", std::string(5000, 'r'));
  fs::copy_file(image, outer_tree / "inner live.iso");
  fs::path outer = dir.path() / "images" / "outer.iso";
  ASSERT_TRUE(RunProcess({"xorriso", "-as", "mkisofs", "-r", "-o", outer.string(), outer_tree.string()}).ok());
  entry.IsoFile = "outer.iso";
  WriteText(dir.path() / "images" / "tempFold" / "stale.iso", "old");
  // The outer ISO is extracted into images/tempFold. Stale files already there are removed first,
  // and the entry is pointed at the inner ISO found there.
  RunRule(th, entry, "IsoHybrid", "x|*");
  EXPECT_EQ(entry.IsoPath, (dir.path() / "images" / "tempFold").string() + "/");
  EXPECT_EQ(entry.IsoFile, "inner live.iso");
  EXPECT_FALSE(fs::exists(dir.path() / "images" / "tempFold" / "stale.iso"));
  EXPECT_FALSE(Of("bar1").empty());
}

// If any name ends in ".iso" (case-sensitive), the largest of those wins and bigger files of other
// kinds are ignored. Without one, x.img, y.bin and z.txt yield y.bin, a lone x.img yields nothing,
// and an empty list yields nothing.
TEST(InnerImageTest, TheChoiceOfTheInnerImage) {
  using F = ExtractedFile;
  EXPECT_EQ(ChooseInnerImage({F{"a/x.iso", 1}}), fs::path("a/x.iso"));
  EXPECT_EQ(ChooseInnerImage({F{"a/x.img", 1}}), std::nullopt);
  EXPECT_EQ(ChooseInnerImage({F{"a/x.iso", 1}, F{"a/big.txt", 90}}), fs::path("a/x.iso"));
  EXPECT_EQ(ChooseInnerImage({F{"a/x.iso", 1}, F{"a/y.iso", 5}, F{"a/z", 90}}), fs::path("a/y.iso"));
  EXPECT_EQ(ChooseInnerImage({F{"a/x.img", 1}, F{"a/y.bin", 5}, F{"a/z.txt", 2}}), fs::path("a/y.bin"));
  EXPECT_EQ(ChooseInnerImage({F{"a/x.ISO", 1}, F{"a/y.bin", 5}}), fs::path("a/y.bin"));  // ".ISO" is no ".iso"
  EXPECT_EQ(ChooseInnerImage({}), std::nullopt);
}

}  // namespace
}  // namespace velmo
