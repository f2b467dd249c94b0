// Needs installed programs: xorriso mtools mkfs.fat
#include "builder/placed_files.h"

#include <gtest/gtest.h>

#include <map>

#include "builder/builder_fixture.h"
#include "builder/iso/iso_image.h"
#include "builder/media/entry_snapshot.h"
#include "builder/rules/rule_interpreter.h"
#include "builder/stick/image_volume.h"
#include "builder/stick/target_volume.h"
#include "platform/process.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Every file under `root` with its content ("/" separators).
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) tree[e.path().lexically_relative(root).generic_string()] = ReadText(e.path()).value();
  return tree;
}

std::string Bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 977) & 0xFF);
  return bytes;
}

class PlacedFilesTest : public BuilderTest {
 protected:
  void SetUp() override {
    image = fs::path(entry.IsoPath) / entry.IsoFile;
    WriteText(image, Bytes(300000, 1));
    other = dir.path() / "images" / "other disk.img";
    WriteText(other, Bytes(70000, 2));
  }

  // The rules of an entry that copies two images whole, one under a name holding "=",
  // and writes a small text of its own.
  void RunEntry() {
    RunRule(th, entry, "CopyImage", "img/a=b.iso");
    RunRule(th, entry, "CopyFilesDaCartellaISO", other.filename().string() + "|img");
    RunRule(th, entry, "DirCreate", "img/cfg");
    WriteText(th.options.Temp / "img" / "cfg" / "menu.txt", "menu");
    WriteText(th.options.Temp / "VELMO" / "isolinux.bin", std::string(2048, '\0'));
  }

  fs::path image, other;
};

TEST_F(PlacedFilesTest, AnUnchangedImageIsLinkedNotCopiedAndNeverWrittenThrough) {
  RunEntry();
  const fs::path placed = th.options.Temp / "img" / "a=b.iso";
  ASSERT_TRUE(fs::is_symlink(placed));
  EXPECT_TRUE(th.Placed.IsPlaced(placed));
  EXPECT_TRUE(fs::is_symlink(th.options.Temp / "img" / "other-disk.img"));
  auto links = th.Placed.Links(th.options.Temp);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].first, "img/a=b.iso");
  EXPECT_EQ(links[0].second, fs::absolute(image));
  // A copy onto the same place replaces the link instead of writing through it.
  WriteText(dir.path() / "images" / "small.iso", "small");
  entry.IsoFile = "small.iso";
  th.Placed.enabled = false;
  RunRule(th, entry, "CopyImage", "img/a=b.iso");
  EXPECT_FALSE(fs::is_symlink(placed));
  EXPECT_EQ(ReadText(placed), "small");
  EXPECT_EQ(ReadText(image), Bytes(300000, 1));
}

// Commands that change files of the base get real copies first; the person's image
// stays as it was.
TEST_F(PlacedFilesTest, ACommandThatMayChangeFilesMaterialisesTheLinksFirst) {
  struct Case {
    const char* command;
    const char* arguments;
    const char* file;      // the file the command leaves
    const char* contains;  // a text it holds afterwards
  };
  WriteText(image, "line one\r\nline two\r\n");
  const std::vector<Case> cases = {
      {"TestoDaSost", "img/t.cfg|img/t.cfg|two|2", "img/t.cfg", "line 2"},
      {"AggiungiTesto", "img/t.cfg|1|added", "img/t.cfg", "added"},
      {"ScriviIni", "img/t.cfg|Sec|Key|value", "img/t.cfg", "Key=value"},
      {"FileRename", "img/t.cfg|img/t2.cfg", "img/t2.cfg", "line two"},
      {"FileCopy", "src.cfg|img/t.cfg", "img/t.cfg", "copied text"},
  };
  WriteText(th.options.Temp / "src.cfg", "copied text");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove_all(th.options.Temp / "img");
    RunRule(th, entry, "CopyImage", "img/t.cfg");
    ASSERT_TRUE(fs::is_symlink(th.options.Temp / "img" / "t.cfg"));
    RunRule(th, entry, c.command, c.arguments);
    EXPECT_EQ(ReadText(image), "line one\r\nline two\r\n");
    EXPECT_TRUE(th.Placed.Links(th.options.Temp).empty());
    const fs::path left = th.options.Temp / c.file;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(left))) << left;
    EXPECT_NE(ReadText(left).value_or("").find(c.contains), std::string::npos) << ReadText(left).value_or("");
  }
  EXPECT_TRUE(th.entry.Failures.empty());
  // Menu and folder commands keep the links.
  RunRule(th, entry, "CopyImage", "img/t.cfg");
  RunRule(th, entry, "DirCreate", "img/more");
  EXPECT_TRUE(fs::is_symlink(th.options.Temp / "img" / "t.cfg"));
}

// A failed entry's rollback takes the link away, never the image behind it.
TEST_F(PlacedFilesTest, RollbackRemovesTheLinkAndKeepsTheImage) {
  EntrySnapshot snapshot(th.options.Temp, {});
  RunRule(th, entry, "CopyImage", "img/a.iso");
  EXPECT_EQ(snapshot.AddedFiles(), std::vector<std::string>{"img/a.iso"});
  EXPECT_EQ(snapshot.RollBack(), 1);
  EXPECT_FALSE(fs::exists(th.options.Temp / "img"));
  EXPECT_EQ(ReadText(image), Bytes(300000, 1));
}

// An image moved away during the build: the medium is not written without it.
TEST_F(PlacedFilesTest, AnImageGoneBeforeTheLastStepFailsTheBuild) {
  th.options.Mode = "ISO";
  th.options.IsoFile = dir.path() / "out.iso";
  RunEntry();
  fs::rename(image, dir.path() / "moved.iso");
  EXPECT_FALSE(WriteIsoImage(th));
  EXPECT_NE(th.outcome.Failure.find("img/a=b.iso"), std::string::npos) << th.outcome.Failure;
  EXPECT_FALSE(fs::exists(th.options.IsoFile));
}

TEST(MkisofsGraftsTest, LinkedFilesBecomeGraftPointsWithTheirLinksLeftOut) {
  EXPECT_EQ(MkisofsArguments("/o/v.iso", "/t", {}, {}).back(), "/t");
  auto args = MkisofsArguments("/o/v.iso", "/t=1", {}, {{"a=b/c.iso", "/img/x\\y.iso"}});
  const std::vector<std::string> tail = {
      "-graft-points", "-x", "/t=1/a=b/c.iso", "-o", "/o/v.iso", "/t\\=1", "/a\\=b/c.iso=/img/x\\\\y.iso"};
  ASSERT_GE(args.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(args.end() - static_cast<long>(tail.size()), args.end()), tail);
}

// The medium built with links holds the same files, byte for byte, as the one built
// with copies in the temporary folder: an ISO image and a stick image.
TEST_F(PlacedFilesTest, TheMediumIsTheSameBuiltWithLinksOrWithCopies) {
  std::map<std::string, std::string> iso[2], stick[2];
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "links" : "copies");
    fs::remove_all(th.options.Temp);
    fs::create_directories(th.options.Temp);
    th.Placed = PlacedFiles();
    th.Placed.enabled = way == 0;
    RunEntry();
    EXPECT_EQ(th.Placed.Links(th.options.Temp).size(), way == 0 ? 2u : 0u);

    th.options.Mode = "ISO";
    th.options.IsoFile = dir.path() / ("way" + std::to_string(way) + ".iso");
    ASSERT_TRUE(WriteIsoImage(th)) << DailyLog();
    fs::path out = dir.path() / ("iso" + std::to_string(way));
    ProcessResult r = RunProcess(
        {"xorriso", "-osirrox", "on", "-indev", th.options.IsoFile.string(), "-extract", "/", out.string()}, {});
    ASSERT_TRUE(r.ok()) << r.output;
    iso[way] = Tree(out);

    std::string error;
    auto volume = OpenImageVolume(dir.path() / ("way" + std::to_string(way) + ".img"), 64 << 20, error);
    ASSERT_TRUE(volume) << error;
    ASSERT_TRUE(volume->CopyTreeIn(th.options.Temp, "", {})) << volume->error();
    fs::path local = dir.path() / ("stick" + std::to_string(way));
    for (const auto& rel : volume->FilesUnder("")) {
      fs::create_directories((local / rel).parent_path());
      ASSERT_TRUE(volume->GetFile(rel, local / rel)) << rel;
    }
    stick[way] = Tree(local);
  }
  EXPECT_EQ(iso[0].at("img/a=b.iso"), Bytes(300000, 1));
  EXPECT_EQ(iso[0].at("img/other-disk.img"), Bytes(70000, 2));
  EXPECT_EQ(iso[0], iso[1]);
  EXPECT_EQ(stick[0].size(), 4u);
  EXPECT_EQ(stick[0], stick[1]);
}

}  // namespace
}  // namespace velmo
