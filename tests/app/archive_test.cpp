// Needs installed programs: 7z

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/archive.h"
#include "app/context.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(ArchivePatternTest, RulePatternsBecomeSevenZipPatterns) {
  EXPECT_EQ(ArchivePattern("ISO\\isolinux\\*.*"), "ISO/isolinux/*");
  EXPECT_EQ(ArchivePattern("*.*"), "*");
  EXPECT_EQ(ArchivePattern("isolinux\\*.cfg"), "isolinux/*.cfg");
  EXPECT_EQ(ArchivePattern("boot"), "boot");
  EXPECT_EQ(ArchivePattern("mbr\\mbr.bin"), "mbr/mbr.bin");
  // Only a last part of exactly "*.*" is widened.
  EXPECT_EQ(ArchivePattern("a*.*"), "a*.*");
  EXPECT_EQ(ArchivePattern("x\\*.*\\y"), "x/*.*/y");
}

// A program folder, and a PATH whose "7z" notes each run in a marker file before it
// hands over to the real one.
struct ArchiveTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
  fs::path bin = home.path() / "bin";
  fs::path runs = home.path() / "7z-runs";
  std::unique_ptr<ScopedPath> path;

  void SetUp() override {
    fs::create_directories(bin);
    WriteScript(bin, "7z", "echo \"$@\" >> '" + runs.string() + "'\nexec /usr/bin/7z \"$@\"");
    path = std::make_unique<ScopedPath>(bin.string() + ":/usr/bin:/bin");
  }
  // The "7z t" runs (the fixtures' own "7z a" go through the same script).
  int TestRuns() const {
    std::istringstream text(ReadText(runs).value_or(""));
    int count = 0;
    for (std::string line; std::getline(text, line);)
      if (line.rfind("t ", 0) == 0) ++count;
    return count;
  }
};

TEST_F(ArchiveTest, TestArchiveGoodDamagedMissing) {
  fs::path good = home.path() / "good.7z";
  std::string payload;
  for (int i = 0; i < 20000; ++i) payload += std::to_string(i * 7919 % 10007) + ",";
  MakeSevenZipArchive(good, {{"data.txt", payload}, {"menu.lst", "timeout 10\n"}});
  EXPECT_TRUE(TestArchive(ctx, good));
  EXPECT_EQ(TestRuns(), 1);

  // One byte changed in the packed data: the CRC check fails.
  fs::path damaged = home.path() / "damaged.7z";
  fs::copy_file(good, damaged);
  {
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(64);
    char c = 0;
    f.read(&c, 1);
    f.seekp(64);
    c = static_cast<char>(c ^ 0x55);
    f.write(&c, 1);
  }
  EXPECT_FALSE(TestArchive(ctx, damaged));

  // A truncated ISO ("Cannot open the file as archive" or "Unexpected end").
  fs::path iso = home.path() / "cut.iso";
  {
    std::ofstream out(iso, std::ios::binary);
    out << std::string(40000, '\0');
  }
  EXPECT_FALSE(TestArchive(ctx, iso));

  int before = TestRuns();
  EXPECT_FALSE(TestArchive(ctx, home.path() / "missing.iso"));
  EXPECT_EQ(TestRuns(), before) << "7-Zip ran for a missing file";
}

TEST_F(ArchiveTest, ArchiveContainsLooksAtMembersOnly) {
  fs::path archive = home.path() / "casper-live.7z";
  MakeSevenZipArchive(archive, {{"casper/vmlinuz", "k"}, {"isolinux/isolinux.cfg", "default live\n"}});
  EXPECT_TRUE(ArchiveContains(ctx, "casper/vmlinuz", archive));
  EXPECT_TRUE(ArchiveContains(ctx, "isolinux\\isolinux.cfg", archive));  // the program's own separator
  EXPECT_TRUE(ArchiveContains(ctx, "vmlinuz", archive));
  EXPECT_FALSE(ArchiveContains(ctx, "initrd", archive));
  // The archive's own name is in the header lines, not among the members.
  EXPECT_FALSE(ArchiveContains(ctx, "casper-live", archive));
  EXPECT_FALSE(ArchiveContains(ctx, "vmlinuz", home.path() / "missing.7z"));
}

TEST_F(ArchiveTest, WimFitsFat32ListsTheSourcesFolder) {
  fs::path image = home.path() / "win.7z";
  MakeSevenZipArchive(image, {{"sources/install.wim", std::string(3000, 'w')}, {"setup.exe", "MZ"}});
  EXPECT_TRUE(WimFitsFat32(ctx, image));
  auto calls = ReadText(runs).value_or("");
  EXPECT_NE(calls.find("sources/*.wim"), std::string::npos) << calls;
  EXPECT_TRUE(ui.report.empty());
}

TEST_F(ArchiveTest, ExtractArchiveModesReportAndDelete) {
  fs::path archive = home.path() / "dl" / "tool.7z";
  MakeSevenZipArchive(archive, {{"boot/grub/grub.cfg", "set timeout=5\n"}, {"README", "r"}});

  fs::path kept = home.path() / "kept";
  ExtractArchive(ctx, archive, "x", "", kept, false);
  EXPECT_TRUE(fs::exists(kept / "boot" / "grub" / "grub.cfg"));
  EXPECT_TRUE(fs::exists(archive));

  fs::path flat = home.path() / "flat";
  ExtractArchive(ctx, archive, "e", "boot\\grub\\grub.cfg", flat, true);
  EXPECT_TRUE(fs::exists(flat / "grub.cfg"));
  EXPECT_FALSE(fs::exists(flat / "README")) << "the mask was not applied";
  EXPECT_FALSE(fs::exists(archive)) << "delete-afterwards was ignored";

  ASSERT_EQ(ui.report.size(), 2u);
  EXPECT_EQ(ui.report[0], " ...Extracting from " + archive.string());
  EXPECT_NE(DailyLogText(ctx.log).find("Procedure: extract archive " + archive.string()), std::string::npos);
}

TEST_F(ArchiveTest, ExtractArchiveWithoutFolderUsesTheArchivesFolder) {
  fs::path archive = home.path() / "dl" / "a.7z";
  MakeSevenZipArchive(archive, {{"inner/file.txt", "x"}});
  ExtractArchive(ctx, archive, "x", "", {}, false);
  EXPECT_TRUE(fs::exists(home.path() / "dl" / "inner" / "file.txt"));
}

TEST_F(ArchiveTest, UpdateArchiveRunsThePostProcessing) {
  std::vector<fs::path> post_processed;
  SetUpdatePostProcess([&](AppContext&, const fs::path& a) { post_processed.push_back(a); });
  fs::path update = home.path() / "regole.zip";
  MakeSevenZipArchive(update, {{"QIX.xml", "<x/>"}});
  fs::path other = home.path() / "image.7z";
  MakeSevenZipArchive(other, {{"a", "b"}});

  ExtractArchive(ctx, update, "x", "", home.path() / "CFG", true);
  ExtractArchive(ctx, other, "x", "", home.path() / "out", false);
  SetUpdatePostProcess({});

  ASSERT_EQ(post_processed.size(), 1u);
  EXPECT_EQ(post_processed[0], update);
  EXPECT_TRUE(fs::exists(home.path() / "CFG" / "QIX.xml"));
  EXPECT_FALSE(fs::exists(update));
  std::vector<std::string> panel1;
  for (const auto& s : ui.status_history)
    if (s.rfind("1|", 0) == 0) panel1.push_back(s.substr(2));
  EXPECT_EQ(panel1, (std::vector<std::string>{"Check for update", "Updating VELMO"}));
  EXPECT_NE(DailyLogText(ctx.log).find("--- FILE UPDATE regole.zip SIZE ("), std::string::npos);
}

TEST_F(ArchiveTest, WithoutSevenZipNothingPasses) {
  fs::path archive = home.path() / "a.7z";
  MakeSevenZipArchive(archive, {{"a.txt", "a"}});
  ScopedPath none((home.path() / "empty").string());
  EXPECT_FALSE(TestArchive(ctx, archive));
  EXPECT_FALSE(ArchiveContains(ctx, "a.txt", archive));
  EXPECT_NE(DailyLogText(ctx.log).find("install the Debian package p7zip-full"), std::string::npos);
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

// The stored copy of the tools archive: the same files in the same layout, made once,
// made again when VELMO_1 changes, and VELMO_1 itself when no copy can be made.
TEST_F(ArchiveTest, ToolsArchiveIsTakenFromAStoredCopyKeptInStepWithIt) {
  const fs::path archive = home.path() / "VELMO_1";
  MakeSevenZipArchive(archive, {{"ISO/isolinux/isolinux.cfg", "default vesamenu.c32\n"},
                                {"ISO/isolinux/VELMO/back.png", std::string(5000, 'p')},
                                {"menu.lst", "timeout 10\n"}});
  fs::create_directories(home.path() / "tools");
  const fs::path stored = ToolsArchiveForExtraction(ctx);
  EXPECT_EQ(stored, home.path() / "tools" / "VELMO_1.stored");
  ASSERT_TRUE(fs::is_regular_file(stored));
  const auto made = fs::last_write_time(stored);
  EXPECT_EQ(ToolsArchiveForExtraction(ctx), stored);
  EXPECT_EQ(fs::last_write_time(stored), made);  // not made twice

  // What arrives is what VELMO_1 holds, by pattern, flat ("e") and with folders ("x").
  fs::path out = home.path() / "out";
  ASSERT_TRUE(ExtractFromToolsArchive(ctx, "ISO\\isolinux\\VELMO\\*.*", out / "flat").ok());
  EXPECT_EQ(ReadText(out / "flat" / "back.png"), std::string(5000, 'p'));
  ASSERT_TRUE(ExtractFromToolsArchive(ctx, "ISO", out / "tree", "x").ok());
  EXPECT_EQ(ReadText(out / "tree" / "ISO" / "isolinux" / "isolinux.cfg"), "default vesamenu.c32\n");
  EXPECT_FALSE(fs::exists(out / "tree" / "menu.lst"));

  // A new VELMO_1 (an update) gives a new copy.
  fs::remove(archive);
  MakeSevenZipArchive(archive, {{"menu.lst", "timeout 20\n"}});
  fs::last_write_time(archive, made + std::chrono::seconds(5));
  ASSERT_TRUE(ExtractFromToolsArchive(ctx, "menu.lst", out / "new").ok());
  EXPECT_EQ(ReadText(out / "new" / "menu.lst"), "timeout 20\n");

  // With no place to keep a copy (a file where the tools folder goes), the files come
  // from VELMO_1 itself.
  fs::remove_all(home.path() / "tools");
  WriteText(home.path() / "tools", "not a folder");
  EXPECT_EQ(ToolsArchiveForExtraction(ctx), archive);
  ASSERT_TRUE(ExtractFromToolsArchive(ctx, "menu.lst", out / "direct").ok());
  EXPECT_EQ(ReadText(out / "direct" / "menu.lst"), "timeout 20\n");
}

}  // namespace
}  // namespace velmo
