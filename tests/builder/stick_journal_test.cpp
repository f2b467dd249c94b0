// Needs installed programs: mtools mkfs.fat sfdisk

#include "builder/stick/stick_journal.h"

#include <gtest/gtest.h>

#include "builder/stick/image_volume.h"
#include "builder/stick/inventory.h"
#include "builder/stick/target_volume.h"
#include "platform/writer_lock.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {
namespace fs = std::filesystem;

// The round trip covers the state, the ids, the uninstall flag and a before-list holding a folder
// with a trailing slash and a name with blanks.
TEST(StickJournalText, ReadsBackWhatItWroteAndRefusesATornJournal) {
  StickJournal journal;
  journal.state = "commit";
  journal.ids = {"s-lnx-a", "s-lnx-b"};
  journal.had_uninstall = true;
  journal.before = {"VELMO/ldlinux.c32", "boot/", "name with blanks.txt"};
  std::string text = FormatJournal(journal);
  auto read = ParseJournal(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->state, "commit");
  EXPECT_EQ(read->ids, journal.ids);
  EXPECT_TRUE(read->had_uninstall);
  EXPECT_EQ(read->before, journal.before);
  // Cut anywhere before its last line, a journal is not a journal.
  for (size_t cut : {size_t{0}, size_t{10}, text.size() / 2, text.size() - 4})
    EXPECT_FALSE(ParseJournal(text.substr(0, cut))) << cut;
  // A complete journal with an unknown state is refused as well.
  EXPECT_FALSE(ParseJournal("VELMO journal 1\nstate maybe\nend\n"));
}

// Both kinds of stick: a FAT32 image written through mtools, and a mounted folder.
class StickJournalTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The parameter selects the stick kind: true gives a 64 MiB image volume, false gives a folder
    // volume.
    if (GetParam()) {
      std::string error;
      volume = OpenImageVolume(dir.path() / "stick.img", 64 << 20, error);
      ASSERT_NE(volume, nullptr) << error;
    } else {
      fs::create_directories(dir.path() / "mnt");
      volume = OpenFolderVolume(dir.path() / "mnt");
    }
    fs::create_directories(scratch());
    WriteText(dir.path() / "old.txt", "old");
    WriteText(dir.path() / "new.txt", "new");
    // These two files exist before any build and must be left as they were by a rollback.
    ASSERT_TRUE(volume->PutFile(dir.path() / "old.txt", "VELMO/_uninstall"));
    ASSERT_TRUE(volume->PutFile(dir.path() / "old.txt", "kept/file.txt"));
  }
  fs::path scratch() const { return dir.path() / "scratch"; }
  std::string Read(const std::string& relative) {
    fs::path local = dir.path() / "read.txt";
    // The earlier local copy is removed first, so a failed GetFile cannot return stale text;
    // "(missing)" keeps absence apart from an empty file.
    fs::remove(local);
    return volume->GetFile(relative, local) ? ReadText(local).value_or("") : std::string("(missing)");
  }
  // What a build writes before its commit point.
  void WriteEntryFiles() {
    ASSERT_TRUE(volume->PutFile(dir.path() / "new.txt", "entry/deep/vmlinuz"));
    ASSERT_TRUE(volume->PutFile(dir.path() / "new.txt", "kept/added.txt"));
    ASSERT_TRUE(volume->MakeFolder("empty/inside"));
  }

  TempDir dir;
  std::unique_ptr<TargetVolume> volume;
};

TEST_P(StickJournalTest, NoJournalNothingToDo) {
  bool menus = false;
  // The callback stands for rewriting the menus; the assignment both records that it ran and
  // returns true.
  Recovery r = RecoverStick(*volume, scratch(), [&] { return menus = true; });
  EXPECT_EQ(r.kind, RecoveryKind::Nothing);
  EXPECT_FALSE(menus);
}

TEST_P(StickJournalTest, BeforeTheCommitEverythingNewGoesAndTheOldStays) {
  std::string error;
  ASSERT_TRUE(BeginJournal(*volume, scratch(), error)) << error;
  WriteEntryFiles();
  bool menus = false;
  Recovery r = RecoverStick(*volume, scratch(), [&] { return menus = true; });
  EXPECT_EQ(r.kind, RecoveryKind::RolledBack) << r.message;
  EXPECT_FALSE(menus);
  EXPECT_EQ(volume->Type("entry"), EntryType::None);
  EXPECT_EQ(volume->Type("empty"), EntryType::None);
  EXPECT_EQ(volume->Type("kept/added.txt"), EntryType::None);
  EXPECT_EQ(Read("kept/file.txt"), "old");
  // The journal file itself is removed once the rollback is done.
  EXPECT_EQ(volume->Type(kJournalFile), EntryType::None);
}

TEST_P(StickJournalTest, CommitMarkedButInventoryNotRenamedRollsBackTheCounts) {
  std::string error;
  ASSERT_TRUE(BeginJournal(*volume, scratch(), error)) << error;
  WriteEntryFiles();
  ASSERT_TRUE(MarkJournalCommit(*volume, scratch(), {"s-lnx-new"}, error)) << error;
  // The new counts were renamed into place; software.xml was not.
  ASSERT_TRUE(volume->PutFileWhole(dir.path() / "new.txt", "VELMO/_uninstall"));
  Recovery r = RecoverStick(*volume, scratch(), [] { return true; });
  EXPECT_EQ(r.kind, RecoveryKind::RolledBack) << r.message;
  // The counts come back from the copy saved at the commit mark, and that copy is then removed.
  EXPECT_EQ(Read("VELMO/_uninstall"), "old");
  EXPECT_EQ(volume->Type(kJournalUninstallCopy), EntryType::None);
  EXPECT_EQ(volume->Type("entry/deep/vmlinuz"), EntryType::None);
}

TEST_P(StickJournalTest, AfterTheCommitTheMenusAreWrittenAgain) {
  std::string error;
  ASSERT_TRUE(BeginJournal(*volume, scratch(), error)) << error;
  WriteEntryFiles();
  ASSERT_TRUE(MarkJournalCommit(*volume, scratch(), {"s-lnx-new"}, error)) << error;
  // With an inventory that lists the committed id, recovery rolls forward: new files stay, the
  // menus callback runs and the journal goes away.
  WriteText(dir.path() / "software.xml", "<ISOs><software ID=\"s-lnx-new\"/></ISOs>");
  ASSERT_TRUE(volume->PutFileWhole(dir.path() / "software.xml", "VELMO/software.xml"));
  bool menus = false;
  Recovery r = RecoverStick(*volume, scratch(), [&] { return menus = true; });
  EXPECT_EQ(r.kind, RecoveryKind::RolledForward) << r.message;
  EXPECT_TRUE(menus);
  EXPECT_EQ(Read("entry/deep/vmlinuz"), "new");
  EXPECT_EQ(volume->Type("VELMO/software.xml.back"), EntryType::File);
  EXPECT_EQ(volume->Type(kJournalFile), EntryType::None);
}

TEST_P(StickJournalTest, AnUnreadableJournalLeavesTheStickAsItIs) {
  WriteText(dir.path() / "torn.jnl", "VELMO journal 1\nstate files\nwas kept/file.txt\n");
  ASSERT_TRUE(volume->PutFile(dir.path() / "torn.jnl", kJournalFile));
  WriteEntryFiles();
  Recovery r = RecoverStick(*volume, scratch(), [] { return true; });
  // A journal with no end line gives Failed, and nothing written after it is removed.
  EXPECT_EQ(r.kind, RecoveryKind::Failed);
  EXPECT_EQ(volume->Type("entry/deep/vmlinuz"), EntryType::File);
}

// Each journal test runs once per stick kind, with Image or Folder in its name.
INSTANTIATE_TEST_SUITE_P(Kinds, StickJournalTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Image" : "Folder"; });

TEST(WriterLockTest, OneWriterPerFileWhoeverAsks) {
  TempDir dir;
  WriteText(dir.path() / "stick.img", "x");
  WriterLock first, second;
  ASSERT_TRUE(first.Take(dir.path() / "stick.img")) << first.error();
  // flock belongs to the open file: a second opening is a second writer, as another
  // process would be.
  EXPECT_FALSE(second.Take(dir.path() / "stick.img"));
  EXPECT_NE(second.error().find("another VELMO"), std::string::npos) << second.error();
  // Release frees the lock, so another WriterLock can take the same file.
  first.Release();
  EXPECT_TRUE(second.Take(dir.path() / "stick.img")) << second.error();
  // Take does not create a missing file; it fails instead.
  EXPECT_FALSE(first.Take(dir.path() / "missing.img"));
}

// From the cases, a good main file wins even over a damaged copy. A damaged or missing main file
// with a good copy gives CopyUsed, reads the ids from the copy and is repaired from it. Any other
// damage, including a well-formed file without an inventory root, gives Damaged, and the main file
// is left untouched.
TEST(InventoryCheckTest, ADamagedInventoryIsNeverTakenForAnEmptyOne) {
  const std::string good = "<ISOs><software ID=\"a\"/></ISOs>";
  const std::string bad = "<ISOs><software ID=\"a\"";
  struct Case {
    const char* name;
    const char* main;  // nullptr: no file
    const char* back;
    InventoryCheck check;
    std::vector<std::string> ids;
  } cases[] = {
      {"none", nullptr, nullptr, InventoryCheck::Missing, {}},
      {"good", good.c_str(), bad.c_str(), InventoryCheck::Good, {"a"}},
      {"main damaged", bad.c_str(), good.c_str(), InventoryCheck::CopyUsed, {"a"}},
      {"main missing", nullptr, good.c_str(), InventoryCheck::CopyUsed, {"a"}},
      {"not an inventory", "<other/>", nullptr, InventoryCheck::Damaged, {}},
      {"both damaged", bad.c_str(), bad.c_str(), InventoryCheck::Damaged, {}},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder, so files from one case never reach the next.
    TempDir dir;
    fs::create_directories(dir.path() / "VELMO");
    if (c.main) WriteText(dir.path() / "VELMO/software.xml", c.main);
    if (c.back) WriteText(dir.path() / "VELMO/software.xml.back", c.back);
    EXPECT_EQ(CheckInventory(dir.path()), c.check) << c.name;
    EXPECT_EQ(ReadInstalledIds(dir.path()), c.ids) << c.name;
    EXPECT_EQ(RepairInventory(dir.path()), c.check) << c.name;
    if (c.check == InventoryCheck::CopyUsed) {
      EXPECT_EQ(ReadText(dir.path() / "VELMO/software.xml"), good) << c.name;
    }
    if (c.check == InventoryCheck::Damaged && c.main) {
      EXPECT_EQ(ReadText(dir.path() / "VELMO/software.xml"), c.main) << c.name;
    }
  }
}

}  // namespace
}  // namespace velmo
