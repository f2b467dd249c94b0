/*
 * Tests two checks and one undo mechanism. FatNameProblem explains why a path cannot live on a FAT
 * volume. CaseClashes finds names that differ only in case. EntrySnapshot records a base folder
 * and an inventory file when it is constructed. AddedFiles then lists the files written since, and
 * RollBack deletes them and restores the inventory text, or deletes the inventory if it did not
 * exist at snapshot time.
 */
#include "builder/media/entry_snapshot.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace velmo {
namespace {
namespace fs = std::filesystem;

TEST(FatNameTest, NamesAFatVolumeCannotHoldAreNamed) {
  struct Case {
    const char* path;
    const char* problem;  // part of the reason; "" when the name is fine
  } cases[] = {
      {"casper/vmlinuz", ""},
      {"EFI/BOOT/BOOTX64.EFI", ""},
      {"boot/grub/x86_64-efi/normal.mod", ""},
      {"a name with blanks/and, commas; too [1].txt", ""},
      {"console.txt", ""},    // only the device name itself, not a longer word
      {"Sì/perché.txt", ""},  // bytes above 127 are letters of a long name
      {"live/a?b", "character ?"},
      {"live/a\"b", "character \""},
      {"live/pipe|d", "character |"},
      {"star*/x", "character *"},
      {"lt</x", "character <"},
      {"back\\slash", "character \\"},
      {"co:lon", "character :"},
      {"tab\there", "control character"},
      {"dots./x", "ends in a dot"},
      {"x/blank ", "ends in a dot or a blank"},
      {"con", "device name CON"},
      {"dir/NUL.txt", "device name NUL"},
      {"lpt9.log", "device name LPT9"},
  };
  for (const auto& c : cases) {
    std::string problem = FatNameProblem(c.path);
    // An empty expected problem means the path must pass. Otherwise the expected words only need
    // to appear somewhere in the returned reason.
    if (*c.problem == '\0')
      EXPECT_EQ(problem, "") << c.path;
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << ": " << problem;
  }
}

TEST(FatNameTest, NamesDifferingOnlyInCaseClash) {
  // Each clash pairs the name from the second list with the name from the first, in the first
  // list's order. "casper/initrd" and "other" have no counterpart, so they do not clash.
  auto clashes = CaseClashes({"casper/Vmlinuz", "casper/initrd", "Boot/x"}, {"casper/vmlinuz", "boot/x", "other"});
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(clashes, (std::vector<Pair>{{"casper/vmlinuz", "casper/Vmlinuz"}, {"boot/x", "Boot/x"}}));
  // The same spelling twice is one file written again on purpose, not a clash.
  EXPECT_TRUE(CaseClashes({"shared/info"}, {"shared/info"}).empty());
}

TEST(EntrySnapshotTest, RollBackTakesBackExactlyWhatTheEntryAdded) {
  TempDir dir;
  fs::path base = dir.path() / "base";
  fs::path uninstall = dir.path() / "inv" / "VELMO" / "_uninstall";
  fs::create_directories(base / "shared");
  fs::create_directories(uninstall.parent_path());
  WriteText(base / "shared" / "old.txt", "old");
  WriteText(uninstall, "[Folders]\nshared=1\n");
  // The snapshot must be taken before the entry writes anything. "shared/old.txt" and the
  // inventory text from this point are what survive the rollback.
  EntrySnapshot snapshot(base, uninstall);
  WriteText(base / "shared" / "new.txt", "new");
  fs::create_directories(base / "entry" / "casper");
  WriteText(base / "entry" / "casper" / "vmlinuz", "k");
  WriteText(uninstall, "[Folders]\nshared=2\nentry=1\n");
  EXPECT_EQ(snapshot.AddedFiles(), (std::vector<std::string>{"entry/casper/vmlinuz", "shared/new.txt"}));
  // 2 is the count of added files removed. The emptied "entry" folder goes with them, while the
  // older "shared" folder stays.
  EXPECT_EQ(snapshot.RollBack(), 2);
  EXPECT_FALSE(fs::exists(base / "entry"));
  EXPECT_FALSE(fs::exists(base / "shared" / "new.txt"));
  EXPECT_EQ(ReadText(base / "shared" / "old.txt"), "old");
  EXPECT_EQ(ReadText(uninstall), "[Folders]\nshared=1\n");
}

TEST(EntrySnapshotTest, CountsThatDidNotExistBeforeGoAgain) {
  TempDir dir;
  fs::path uninstall = dir.path() / "_uninstall";
  // Neither the base nor the inventory exists when the snapshot is taken.
  EntrySnapshot snapshot(dir.path() / "base", uninstall);
  WriteText(uninstall, "[Folders]\nentry=1\n");
  snapshot.RollBack();
  // The inventory did not exist at snapshot time, so rollback deletes it instead of restoring it.
  EXPECT_FALSE(fs::exists(uninstall));
}

}  // namespace
}  // namespace velmo
