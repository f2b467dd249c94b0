// Needs installed programs: mtools mkfs.fat syslinux

#include "builder/stick/target_volume.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/context.h"
#include "builder/stick/boot_record.h"
#include "builder/stick/image_volume.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {
namespace fs = std::filesystem;

// The same behaviour is expected of both kinds of target.
class VolumeTest : public ::testing::TestWithParam<bool> {
 protected:
  // Parameter true builds a fresh image file through OpenImageVolume, and false uses an empty
  // folder through OpenFolderVolume. In both cases local.txt holding "hello" becomes the source
  // file that the tests put onto the volume. An ASSERT inside SetUp ends the test before its body
  // runs if the image cannot be made.
  void SetUp() override {
    if (GetParam()) {
      std::string error;
      // 64 << 20 is 67,108,864 bytes, the size that the refusal message for a 1 MiB request names.
      volume = OpenImageVolume(dir.path() / "stick.img", 64 << 20, error);
      ASSERT_NE(volume, nullptr) << error;
    } else {
      fs::create_directories(dir.path() / "mnt");
      volume = OpenFolderVolume(dir.path() / "mnt");
    }
    WriteText(dir.path() / "local.txt", "hello");
  }
  // Owns the scratch tree; the image or the mnt folder and local.txt all live inside it.
  TempDir dir;
  // The object under test; calls that return false leave a reason in error(), which the assertions
  // print.
  std::unique_ptr<TargetVolume> volume;
};

// Case is ignored on lookup but kept on listing. The file is written as VELMO/sub/a.txt and found
// as velmo/SUB/A.TXT, and FilesUnder("velmo/sub") gives back the spelling used at write time.
TEST_P(VolumeTest, FilesGoInComeOutAndGoAwayIgnoringCase) {
  // PutFile creates the missing folders VELMO and VELMO/sub on the way, as the Folder result for
  // VELMO/sub shows.
  ASSERT_TRUE(volume->PutFile(dir.path() / "local.txt", "VELMO/sub/a.txt")) << volume->error();
  EXPECT_EQ(volume->Type("velmo/SUB/A.TXT"), EntryType::File);
  EXPECT_EQ(volume->Type("VELMO/sub"), EntryType::Folder);
  EXPECT_EQ(volume->Type("VELMO/none"), EntryType::None);
  ASSERT_TRUE(volume->GetFile("velmo/sub/a.txt", dir.path() / "back.txt"));
  EXPECT_EQ(ReadText(dir.path() / "back.txt"), "hello");

  ASSERT_TRUE(volume->PutFile(dir.path() / "local.txt", "VELMO/sub/deeper/b.txt"));
  // The listing is recursive and sorted, so the file in deeper/ follows a.txt.
  EXPECT_EQ(volume->FilesUnder("velmo/sub"), (std::vector<std::string>{"VELMO/sub/a.txt", "VELMO/sub/deeper/b.txt"}));
  EXPECT_TRUE(volume->RemoveFile("VELMO/sub/a.txt"));
  EXPECT_EQ(volume->Type("VELMO/sub/a.txt"), EntryType::None);
  // Removing a file that is no longer there returns false.
  EXPECT_FALSE(volume->RemoveFile("VELMO/sub/a.txt"));
  // RemoveFolder succeeds while deeper/b.txt is still inside, so the folder goes with its
  // contents; the parent VELMO stays.
  EXPECT_TRUE(volume->RemoveFolder("velmo/sub"));
  EXPECT_EQ(volume->Type("VELMO/sub"), EntryType::None);
  EXPECT_EQ(volume->Type("VELMO"), EntryType::Folder);
}

// RenameFolder can move a folder under a new parent. It fails when the source is missing or the
// target exists, and a failed rename leaves both folders as they were.
TEST_P(VolumeTest, FoldersTakeNewNamesButNeverOneThatIsThere) {
  ASSERT_TRUE(volume->PutFile(dir.path() / "local.txt", "WIN10/sub/a.txt"));
  ASSERT_TRUE(volume->PutFile(dir.path() / "local.txt", "taken/b.txt"));
  // The source is named in lower case although it was written as WIN10; the lookup ignores case.
  ASSERT_TRUE(volume->RenameFolder("win10", "sources")) << volume->error();
  EXPECT_EQ(volume->Type("WIN10"), EntryType::None);
  // (mtools may spell the new name in capitals: names ignore case on FAT.)
  EXPECT_EQ(volume->FilesUnder("sources").size(), 1u);
  EXPECT_EQ(volume->Type("sources/sub/a.txt"), EntryType::File);
  // Into a folder that does not exist yet: its parent is made.
  ASSERT_TRUE(volume->RenameFolder("sources/sub", "EFI/microsoft")) << volume->error();
  EXPECT_EQ(volume->Type("EFI/microsoft/a.txt"), EntryType::File);
  // A folder already there is never merged with or moved into.
  EXPECT_FALSE(volume->RenameFolder("sources", "taken"));
  // A missing source is refused as well.
  EXPECT_FALSE(volume->RenameFolder("none", "other"));
  EXPECT_EQ(volume->FilesUnder("taken"), (std::vector<std::string>{"taken/b.txt"}));
  EXPECT_EQ(volume->Type("sources"), EntryType::Folder);
}

// The skip argument "ldlinux" keeps VELMO/ldlinux.c32 off the volume and out of the count. Three
// staged files therefore give indices 1/2 and 2/2.
TEST_P(VolumeTest, TreeCopyReportsEveryFileAndSkipsTheLoader) {
  fs::path staging = dir.path() / "staging";
  WriteText(staging / "VELMO" / "ldlinux.c32", "x");
  WriteText(staging / "VELMO" / "menu.cfg", "menu");
  WriteText(staging / "casper" / "vmlinuz", std::string(200000, 'k'));
  std::vector<std::string> seen;
  std::int64_t bytes = 0;
  CopyObserver observer;
  // on_file gets a 1-based index and the total; the fourth argument, the file size, is unused
  // here.
  observer.on_file = [&](int index, int count, const std::string& rel, std::int64_t) {
    seen.push_back(std::to_string(index) + "/" + std::to_string(count) + " " + rel);
  };
  // on_bytes reports bytes done within the current file. The largest value is 200000, the size of
  // vmlinuz alone, not 200004 with menu.cfg's four bytes added.
  observer.on_bytes = [&](std::int64_t done) { bytes = std::max(bytes, done); };
  ASSERT_TRUE(volume->CopyTreeIn(staging, "ldlinux", observer)) << volume->error();
  // The order is by byte value, so upper-case VELMO/ comes before lower-case casper/.
  EXPECT_EQ(seen, (std::vector<std::string>{"1/2 VELMO/menu.cfg", "2/2 casper/vmlinuz"}));
  EXPECT_EQ(bytes, 200000);
  EXPECT_EQ(volume->Type("casper/vmlinuz"), EntryType::File);
  EXPECT_EQ(volume->Type("VELMO/ldlinux.c32"), EntryType::None);
  ASSERT_TRUE(volume->GetFile("casper/vmlinuz", dir.path() / "k"));
  EXPECT_EQ(fs::file_size(dir.path() / "k"), 200000u);
}

// Files written under Root() are on the volume once Commit() returns. A later opening of the image
// has none of them under its Root() until Load() brings them back.
TEST_P(VolumeTest, InventoryFilesTravelThroughTheRoot) {
  WriteText(volume->Root() / "VELMO" / "software.xml", "<ISOs/>");
  ASSERT_TRUE(volume->Commit());
  EXPECT_EQ(volume->Type("VELMO/software.xml"), EntryType::File);
  // A folder volume has no second opening to check, so only the image case continues.
  if (!GetParam()) return;
  // A second opening of the same image sees what the first one committed.
  std::string error;
  // Size 0 opens the existing image instead of creating one.
  auto again = OpenImageVolume(dir.path() / "stick.img", 0, error);
  ASSERT_NE(again, nullptr) << error;
  EXPECT_FALSE(fs::exists(again->Root() / "VELMO" / "software.xml"));
  ASSERT_TRUE(again->Load());
  EXPECT_EQ(ReadText(again->Root() / "VELMO" / "software.xml"), "<ISOs/>");
}

// For each file the observer sees start, then bytes, then done, before the next file begins. Each
// staged file holds its own relative path as text, so its size is that path's length. For example,
// VELMO/a.txt is 11 bytes and gives "start 1/6 VELMO/a.txt 11", "bytes 11", "done 1".
TEST_P(VolumeTest, ManyFoldersAndFilesArriveWithProgressInSortedOrder) {
  fs::path staging = dir.path() / "staging";
  // Files of one folder around a sub-folder ("b/" sorts between "a.txt" and "c.txt").
  const std::vector<std::string> files = {"VELMO/a.txt", "VELMO/b/deep/x.c32", "VELMO/b/y.c32",
                                          "VELMO/c.txt", "boot/grub/grub.cfg", "root.txt"};
  for (const auto& rel : files) WriteText(staging / rel, rel);
  std::vector<std::string> events;
  CopyObserver observer;
  observer.on_file = [&](int index, int count, const std::string& rel, std::int64_t size) {
    events.push_back("start " + std::to_string(index) + "/" + std::to_string(count) + " " + rel + " " +
                     std::to_string(size));
  };
  observer.on_bytes = [&](std::int64_t done) { events.push_back("bytes " + std::to_string(done)); };
  observer.on_file_done = [&](int index, int) { events.push_back("done " + std::to_string(index)); };
  // An empty skip name copies every file.
  ASSERT_TRUE(volume->CopyTreeIn(staging, "", observer)) << volume->error();
  std::vector<std::string> expected;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string n = std::to_string(i + 1);
    expected.push_back("start " + n + "/6 " + files[i] + " " + std::to_string(files[i].size()));
    expected.push_back("bytes " + std::to_string(files[i].size()));
    expected.push_back("done " + n);
  }
  EXPECT_EQ(events, expected);
  // FilesUnder("") lists the whole volume in the same byte order that the copy used.
  EXPECT_EQ(volume->FilesUnder(""), files);
  for (const auto& rel : files) {
    ASSERT_TRUE(volume->GetFile(rel, dir.path() / "back")) << rel;
    EXPECT_EQ(ReadText(dir.path() / "back"), rel);
  }
}

// The test names end in /Folder or /Image instead of /0 and /1.
INSTANTIATE_TEST_SUITE_P(Kinds, VolumeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Image" : "Folder"; });

// An 80 MiB image holds one partition, number 1, starting at 1 MiB (1,048,576 bytes) and running
// to the end. That gives 83,886,080 − 1,048,576 = 82,837,504 bytes, which Facts() also reports as
// total_bytes.
TEST(StickImage, IsCreatedWithOneActiveFat32PartitionAndTheLabel) {
  TempDir dir;
  std::string error;
  auto volume = OpenImageVolume(dir.path() / "s.img", 80 << 20, error);
  ASSERT_NE(volume, nullptr) << error;
  auto span = FirstFatPartition(dir.path() / "s.img");
  ASSERT_TRUE(span);
  EXPECT_EQ(span->number, 1);
  EXPECT_EQ(span->offset, 1 << 20);
  EXPECT_EQ(span->size, (80 << 20) - (1 << 20));
  VolumeFacts facts = volume->Facts();
  EXPECT_EQ(facts.file_system, "FAT32");
  EXPECT_EQ(facts.label, "VELMO");
  EXPECT_EQ(facts.total_bytes, span->size);
  // Free space is above 70 MiB yet below the total, because the file system's own structures take
  // part of the partition.
  EXPECT_GT(facts.free_bytes, 70 << 20);
  EXPECT_LT(facts.free_bytes, facts.total_bytes);
  // The serial is nine characters: four, a dash, four.
  EXPECT_EQ(facts.serial.size(), 9u);
  EXPECT_EQ(facts.serial[4], '-');
}

// What one volume object remembers of the image agrees with what a fresh look finds.
TEST(StickImage, ChangesAreSeenByAFreshOpening) {
  TempDir dir;
  std::string error;
  fs::path image = dir.path() / "s.img";
  auto volume = OpenImageVolume(image, 64 << 20, error);
  ASSERT_NE(volume, nullptr) << error;
  WriteText(dir.path() / "f", "f");
  // The file names mix case. a/b/two lands in the A/B folder made by the first call, so later
  // listings spell it A/B/two.
  ASSERT_TRUE(volume->PutFile(dir.path() / "f", "A/B/one"));
  ASSERT_TRUE(volume->PutFile(dir.path() / "f", "a/b/two"));
  ASSERT_TRUE(volume->PutFile(dir.path() / "f", "A/gone/three"));
  // MakeFolder creates A/empty as well as A/empty/deeper.
  ASSERT_TRUE(volume->MakeFolder("A/empty/deeper"));
  ASSERT_TRUE(volume->RemoveFolder("a/GONE"));
  ASSERT_TRUE(volume->RemoveFile("A/B/one"));
  auto fresh = OpenImageVolume(image, 0, error);
  ASSERT_NE(fresh, nullptr) << error;
  // Removed paths are checked too: both objects must report the same type for A/B/one, A/gone and
  // A/gone/three.
  for (const char* rel : {"A", "A/B", "A/B/one", "A/B/two", "A/gone", "A/gone/three", "A/empty/deeper"})
    EXPECT_EQ(volume->Type(rel), fresh->Type(rel)) << rel;
  EXPECT_EQ(volume->FilesUnder("a"), fresh->FilesUnder("a"));
  EXPECT_EQ(fresh->FilesUnder("a"), std::vector<std::string>{"A/B/two"});
  // A file where a folder must go is refused, not overwritten.
  EXPECT_FALSE(volume->PutFile(dir.path() / "f", "A/B/two/inside"));
  // The error names the file that stands where the folder must go.
  EXPECT_NE(volume->error().find("A/B/two"), std::string::npos) << volume->error();
}

// The facts follow the image: free space after a copy, the label after a change.
TEST(StickImage, FactsAreReadAgainAfterAChange) {
  TempDir dir;
  SilentUi ui;
  // SetLabel needs an AppContext; SilentUi supplies one with no visible output.
  AppContext ctx(dir.path(), ui);
  std::string error;
  auto volume = OpenImageVolume(dir.path() / "s.img", 64 << 20, error);
  ASSERT_NE(volume, nullptr) << error;
  VolumeFacts before = volume->Facts();
  WriteText(dir.path() / "big", std::string(3 << 20, 'b'));
  ASSERT_TRUE(volume->PutFile(dir.path() / "big", "big"));
  ASSERT_TRUE(volume->SetLabel(ctx, "OTHER"));
  VolumeFacts after = volume->Facts();
  // 3 << 20 is 3,145,728 bytes. Free space must drop by at least that much, and may drop more
  // since space is handed out in whole clusters.
  EXPECT_LE(after.free_bytes, before.free_bytes - (3 << 20));
  EXPECT_EQ(after.label, "OTHER");
  // The same numbers a fresh reading gives.
  auto fresh = OpenImageVolume(dir.path() / "s.img", 0, error);
  ASSERT_NE(fresh, nullptr) << error;
  // A fresh opening reads the same free space, so Facts() on the first object does not report
  // stale numbers.
  EXPECT_EQ(fresh->Facts().free_bytes, after.free_bytes);
}

// A copy that fails in the middle of a folder names the file that failed, reports no
// success, and the files after it are still copied.
TEST(StickImage, AFailedCopyNamesItsFileAndTheRestStillArrive) {
  TempDir dir;
  std::string error;
  auto volume = OpenImageVolume(dir.path() / "s.img", 64 << 20, error);
  ASSERT_NE(volume, nullptr) << error;
  fs::path staging = dir.path() / "staging";
  WriteText(staging / "iso" / "a.txt", "a");
  WriteText(staging / "iso" / "c.txt", "c");
  WriteText(staging / "iso" / "b-too-large.bin", "");
  // resize_file turns the empty file into an 80 MiB one, more than the 64 MiB image can hold.
  fs::resize_file(staging / "iso" / "b-too-large.bin", 80 << 20);  // more than the stick holds
  std::vector<std::string> started, done;
  CopyObserver observer;
  observer.on_file = [&](int index, int, const std::string& rel, std::int64_t) {
    started.push_back(std::to_string(index) + " " + rel);
  };
  observer.on_file_done = [&](int index, int) { done.push_back(std::to_string(index)); };
  EXPECT_FALSE(volume->CopyTreeIn(staging, "", observer));
  EXPECT_NE(volume->error().find("b-too-large.bin"), std::string::npos) << volume->error();
  // Files come in sorted order. on_file and on_file_done fire for the failing file too, so done
  // also lists index 2.
  EXPECT_EQ(started, (std::vector<std::string>{"1 iso/a.txt", "2 iso/b-too-large.bin", "3 iso/c.txt"}));
  EXPECT_EQ(done, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(volume->Type("iso/a.txt"), EntryType::File);
  // The failed copy leaves no partial entry behind.
  EXPECT_EQ(volume->Type("iso/b-too-large.bin"), EntryType::None);
  EXPECT_EQ(volume->Type("iso/c.txt"), EntryType::File);
  ASSERT_TRUE(volume->GetFile("iso/c.txt", dir.path() / "c"));
  EXPECT_EQ(ReadText(dir.path() / "c"), "c");
}

TEST(StickImage, TooSmallOrMissingWithoutSizeIsRefused) {
  TempDir dir;
  std::string error;
  // 1 << 20 is 1 MiB; the refusal message names 64 MiB.
  EXPECT_EQ(OpenImageVolume(dir.path() / "small.img", 1 << 20, error), nullptr);
  EXPECT_NE(error.find("64 MiB"), std::string::npos);
  // With size 0 a missing image is refused rather than created.
  EXPECT_EQ(OpenImageVolume(dir.path() / "missing.img", 0, error), nullptr);
  // A 1 MiB file of 'j' bytes has no partition table, and the error says no FAT.
  WriteText(dir.path() / "junk.img", std::string(1 << 20, 'j'));
  EXPECT_EQ(OpenImageVolume(dir.path() / "junk.img", 0, error), nullptr);
  EXPECT_NE(error.find("no FAT"), std::string::npos);
}

TEST(StickImage, SyslinuxBootCodeMbrAndActiveFlag) {
  TempDir dir;
  SilentUi ui;
  AppContext ctx(dir.path(), ui);
  std::string error;
  fs::path image = dir.path() / "s.img";
  auto volume = OpenImageVolume(image, 64 << 20, error);
  ASSERT_NE(volume, nullptr) << error;
  // Make the partition inactive first: the step must set it again.
  {
    std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
    // In the MBR layout, byte 446 is the status byte of the first partition entry; writing 0
    // clears its active flag.
    f.seekp(446);
    f.put(0);
  }
  fs::path mbr = "/usr/lib/syslinux/mbr/mbr.bin";
  // InstallSyslinux puts ldlinux.sys into the VELMO folder and writes the boot code from mbr.
  BootResult result = volume->InstallSyslinux(ctx, "VELMO", mbr);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(volume->Type("VELMO/ldlinux.sys"), EntryType::File);
  std::ifstream in(image, std::ios::binary);
  std::string sector(512, '\0');
  in.read(sector.data(), 512);
  std::ifstream code_in(mbr, std::ios::binary);
  std::string code(440, '\0');
  // The MBR boot code area is the first 440 bytes; only as many bytes as mbr.bin supplied,
  // gcount(), are compared.
  code_in.read(code.data(), 440);
  EXPECT_EQ(sector.substr(0, static_cast<size_t>(code_in.gcount())),
            code.substr(0, static_cast<size_t>(code_in.gcount())));
  // 0x80 marks the first partition active again.
  EXPECT_EQ(static_cast<unsigned char>(sector[446]), 0x80);
  // Byte 510 starts the MBR boot signature.
  EXPECT_EQ(static_cast<unsigned char>(sector[510]), 0x55);
}

TEST(StickImage, ReadOnlyImageIsNeverReportedBootable) {
  // Permission bits do not stop root from writing, so this check only works for other users.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  SilentUi ui;
  AppContext ctx(dir.path(), ui);
  std::string error;
  auto volume = OpenImageVolume(dir.path() / "s.img", 64 << 20, error);
  ASSERT_NE(volume, nullptr);
  // The image becomes read-only after it was opened, so only the install step meets the denied
  // write, and its error must say permission.
  fs::permissions(dir.path() / "s.img", fs::perms::owner_read);
  BootResult result = volume->InstallSyslinux(ctx, "VELMO", "/usr/lib/syslinux/mbr/mbr.bin");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("permission"), std::string::npos);
}

TEST(FolderVolume, APlainFolderCannotBeMadeBootable) {
  TempDir dir;
  SilentUi ui;
  AppContext ctx(dir.path(), ui);
  auto volume = OpenFolderVolume(dir.path());
  BootResult result = volume->InstallSyslinux(ctx, "VELMO", "/usr/lib/syslinux/mbr/mbr.bin");
  EXPECT_FALSE(result.ok);
  // A folder volume refuses the step with an error message.
  EXPECT_NE(result.error.find("not a volume offered"), std::string::npos);
}

TEST(BootRecord, RefusesADiskWithoutTable) {
  TempDir dir;
  // 4096 zero bytes carry no MBR signature, so both WriteBootRecord and FirstFatPartition refuse
  // the file.
  WriteText(dir.path() / "blank", std::string(4096, '\0'));
  std::string error;
  EXPECT_FALSE(WriteBootRecord(dir.path() / "blank", "/usr/lib/syslinux/mbr/mbr.bin", 1, error));
  EXPECT_NE(error.find("no MBR"), std::string::npos);
  EXPECT_FALSE(FirstFatPartition(dir.path() / "blank"));
}

TEST(ImageSize, Parses) {
  // The suffix is read in either case: M multiplies by 2^20 and g by 2^30, and digits alone are
  // bytes.
  EXPECT_EQ(ParseImageSize("128M"), 128LL << 20);
  EXPECT_EQ(ParseImageSize("4g"), 4LL << 30);
  EXPECT_EQ(ParseImageSize("1048576"), 1048576);
  // An unknown suffix or an empty string gives 0.
  EXPECT_EQ(ParseImageSize("12X"), 0);
  EXPECT_EQ(ParseImageSize(""), 0);
}

}  // namespace
}  // namespace velmo
