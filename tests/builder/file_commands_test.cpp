// Needs installed programs: 7z

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "builder/builder_fixture.h"
#include "builder/command_support.h"
#include "builder/copy_progress.h"
#include "builder/rules/file_commands.h"
#include "builder/rules/image_copy.h"
#include "builder/rules/rule_interpreter.h"
#include "catalogue/cipher.h"
#include "platform/process.h"
#include "support/tools_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

class FileCommandsTest : public BuilderTest {};

TEST_F(FileCommandsTest, FileCopyCreatesTheFoldersThreeLevelsDeep) {
  Put("casper/vmlinuz", "kernel");
  // The rule argument is source|destination; the source is written in upper case yet finds
  // casper/vmlinuz, and the three missing folders a/b/c are created.
  RunRule(th, entry, "FileCopy", "CASPER/VMLINUZ|a/b/c/vmlinuz");
  EXPECT_EQ(Get("a/b/c/vmlinuz"), "kernel");
  // The source must still be there: FileCopy copies, it does not move.
  EXPECT_EQ(Get("casper/vmlinuz"), "kernel");
  // Direct calls take backslash paths relative to the base.
  FileCopy(th, "casper\\none", "x\\y");
  // A missing source logs one CRLF-ended line with the full path, and no destination folder is
  // made.
  EXPECT_EQ(ErrorLog(), "File Copy: File " + (base() / "casper/none").string() + " not found\r\n");
  EXPECT_FALSE(fs::exists(base() / "x"));
}

TEST_F(FileCommandsTest, FileMoveRemovesTheSourceOnlyOnceTheCopyIsThere) {
  Put("a/file.txt", "data");
  FileMove(th, "a\\file.txt", "b\\moved.txt");
  EXPECT_EQ(Get("b/moved.txt"), "data");
  EXPECT_FALSE(fs::exists(base() / "a/file.txt"));
  // A destination that cannot be written (a folder of that name) keeps the source.
  Put("c/keep.txt", "keep");
  // A non-empty folder with the destination's name makes the copy fail.
  fs::create_directories(base() / "d/blocked.txt/inner");
  FileMove(th, "c\\keep.txt", "d\\blocked.txt");
  EXPECT_EQ(Get("c/keep.txt"), "keep");
  // A missing source in a move logs the same "File Copy" message as FileCopy.
  FileMove(th, "c\\gone.txt", "d\\x.txt");
  EXPECT_EQ(ErrorLog(), "File Copy: File " + (base() / "c/gone.txt").string() + " not found\r\n");
}

TEST_F(FileCommandsTest, FileRenameReplacesFilesAndFolders) {
  Put("old.cfg", "old");
  Put("new.cfg", "stale");
  // The existing new.cfg is replaced: its stale content is gone.
  FileRename(th, "old.cfg", "new.cfg");
  EXPECT_EQ(Get("new.cfg"), "old");
  EXPECT_FALSE(fs::exists(base() / "old.cfg"));

  Put("folder/a.txt", "a");
  Put("target/stale.txt", "stale");
  // An existing target folder is replaced as a whole, not merged: stale.txt disappears.
  FileRename(th, "folder", "target");
  EXPECT_EQ(Get("target/a.txt"), "a");
  EXPECT_FALSE(fs::exists(base() / "target/stale.txt"));

  // A change of case renames, it does not delete the folder as its own target.
  FileRename(th, "target", "TARGET");
  EXPECT_EQ(Get("TARGET/a.txt"), "a");

  FileRename(th, "missing", "other");  // nothing to rename: nothing happens
  // None of the renames above, the missing source included, logged anything.
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(FileCommandsTest, FileRemoveReportsOnlyWhatItCouldNotDelete) {
  Put("x.txt", "x");
  // The upper-case name still removes the lower-case file.
  FileRemove(th, "X.TXT");
  EXPECT_FALSE(fs::exists(base() / "x.txt"));
  // A missing file is silent and adds no failure to the entry.
  FileRemove(th, "never-there.txt");
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_TRUE(th.entry.Failures.empty());
  fs::create_directories(base() / "dir");
  // A folder is not removed as a file: it logs "not found" and adds exactly one failure.
  FileRemove(th, "dir");
  EXPECT_EQ(ErrorLog(), "File Remove: file " + (base() / "dir").string() + " not found\r\n");
  EXPECT_EQ(th.entry.Failures.size(), 1u);
}

TEST_F(FileCommandsTest, DirCreateDirMoveDirRemove) {
  DirCreate(th, "a\\b\\c");
  EXPECT_TRUE(fs::is_directory(base() / "a/b/c"));

  Put("src/one.txt", "1");
  Put("src/sub/two.txt", "22");
  // SRC matches the src folder, and the missing dst parent is created for dst/moved.
  DirMove(th, "SRC", "dst\\moved");
  EXPECT_EQ(Get("dst/moved/one.txt"), "1");
  EXPECT_EQ(Get("dst/moved/sub/two.txt"), "22");
  EXPECT_FALSE(fs::exists(base() / "src"));
  auto status = Of("status");
  ASSERT_EQ(status.size(), 2u);
  // There is one status per file; the first reads 0/2, so the counter shows how many files were
  // done before this one.
  EXPECT_EQ(status[0].text, " ...[ 0/2 ] Copying file one.txt");

  // Both logged lines come from this call and name "nothing": the copy step fails the entry, and
  // the removal of the source only adds a note. The DirRemove after it succeeds without a message.
  DirMove(th, "nothing", "dst");
  DirRemove(th, "dst");
  EXPECT_FALSE(fs::exists(base() / "dst"));
  EXPECT_EQ(ErrorLog(), "Copy Folder: Folder nothing not found\r\nRemove Directory: Folder nothing not found\r\n");
  // The missing folder fails the entry; removing what is not there is only a note.
  EXPECT_EQ(th.entry.Failures, std::vector<std::string>{"Copy Folder: Folder nothing not found"});
}

TEST_F(FileCommandsTest, RemovingTheWholeBaseIsRefused) {
  Put("keep.txt", "k");
  // Each of these resolves to the base itself: the root separator, the dot, and a path that climbs
  // back out of a. Each is tried with both commands.
  for (const char* text : {"\\", ".", "a\\.."}) {
    DirRemove(th, text);
    FileRemove(th, text);
  }
  EXPECT_EQ(Get("keep.txt"), "k");
  // Only checks that a refusal was logged at all, not its wording or how many times.
  EXPECT_NE(ErrorLog().find("refused"), std::string::npos);
}

TEST_F(FileCommandsTest, AReadOnlyFileIsOfferedForClearingOnce) {
  fs::path file = Put("bcd", "store");
  // Clearing all write bits makes the file read-only.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ui.answers = {true};
  WaitForFreeFile(th, file, 10);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].text, "bcd is a READ-ONLY file.\r\nDo you wish to clear the READ-ONLY flag???");
  // The answer was yes, so the owner write bit is set again.
  EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);

  // Declined: the command goes on with the file as it is, instead of asking for ever.
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
  ui.answers = {false};
  WaitForFreeFile(th, file, 10);
  // Exactly one more question is asked; after the no, the bit stays cleared and the call still
  // returns.
  EXPECT_EQ(ui.questions.size(), 2u);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
  WaitForFreeFile(th, base() / "no such file", 10);  // nothing to wait for
}

TEST_F(FileCommandsTest, TheWaitLastsWhileAnotherProgramHoldsTheFile) {
  fs::path file = Put("held.img", "x");
  // The release file sits outside the base; its appearance tells the holder to exit.
  const fs::path release = dir.path() / "release";
  // The holder keeps the file open until the test lets go (or, should the test die, a
  // minute has passed); nothing here depends on how fast the machine is.
  std::atomic<bool> opened{false};
  std::thread holder([&] {
    ProcessOptions options;
    options.mode = LaunchMode::ReadHidden;
    options.on_line = [&](const std::string& line) { opened = opened || line == "open"; };
    // After "sh -c script" the next arguments become $0 and $1, so fd 3 holds the file open while
    // the loop polls for the release file every 0.05 s at most 1200 times, 60 s in all.
    RunProcess({"sh", "-c",
                // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one shell script, split for length
                "exec 3<\"$0\"; echo open; i=0; while [ ! -e \"$1\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); "
                "done",
                file.string(), release.string()},
               options);
  });
  // Every exit path must call this: the release ends the shell loop, and destroying a holder
  // thread that was never joined would end the program.
  auto let_go = [&] {
    WriteText(release, "");
    holder.join();
  };
  // Up to 30 s for the holder's "open"; on a timeout it is released before FAIL returns from the
  // test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!opened && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!opened) {
    let_go();
    FAIL() << "the holder never opened the file";
  }
  // The wait below is only meaningful if the file reads as busy first.
  EXPECT_TRUE(IsFileBusy(file));

  std::atomic<bool> returned{false};
  // The waiter runs on its own thread because WaitForFreeFile blocks while the file is held.
  std::thread waiter([&] {
    WaitForFreeFile(th, file, 20);
    returned = true;
  });
  // Whatever the load, the wait cannot end while the file is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(returned);
  EXPECT_TRUE(IsFileBusy(file));
  let_go();
  // Once the shell exits and the handle closes, the wait must return.
  waiter.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(IsFileBusy(file));
}

TEST_F(FileCommandsTest, CopyWithProgressMovesBarOneToTheSize) {
  // 3 × 1024 × 1024 + 17 = 3,145,745 bytes.
  std::string big(3 * 1024 * 1024 + 17, 'b');
  fs::path source = Put("big.bin", big);
  fs::path dest = base() / "copy.bin";
  WriteText(dest, std::string(5 * 1024 * 1024, 'x'));  // longer: cut to the source's size
  ASSERT_TRUE(CopyWithProgress(th, source, dest));
  // The 5 MiB destination ends up equal to the source, so the surplus was cut off.
  EXPECT_EQ(ReadText(dest), big);
  auto bar1 = Of("bar1");
  ASSERT_GE(bar1.size(), 2u);
  // bar1 starts at 0 and ends at 3,145,745, and its last bar1max is that same size.
  EXPECT_EQ(bar1.front().value, 0);
  EXPECT_EQ(bar1.back().value, static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(Of("bar1max").back().value, static_cast<std::int64_t>(big.size()));
}

TEST_F(FileCommandsTest, CopyImageAndCopyFilesDaCartellaIso) {
  WriteText(entry.ImagePath(), "image bytes");
  WriteText(fs::path(entry.IsoPath) / "extra file.img", "extra");
  RunRule(th, entry, "CopyImage", "images/live.iso");
  EXPECT_EQ(Get("images/live.iso"), "image bytes");
  // CopyImage also carries the image's modification time over to the copy.
  EXPECT_EQ(fs::last_write_time(base() / "images/live.iso"), fs::last_write_time(entry.ImagePath()));

  // NomeFileISO stands for the entry's image, "test live.iso": it lands in ISO/linux with the
  // space turned into a hyphen.
  RunRule(th, entry, "CopyFilesDaCartellaISO", "NomeFileISO|ISO/linux");
  EXPECT_EQ(Get("ISO/linux/test-live.iso"), "image bytes");
  // A single-part argument takes the named file from the image's folder and puts it at the base
  // root, again with a hyphen for the space.
  RunRule(th, entry, "CopyFilesDaCartellaISO", "extra file.img");
  EXPECT_EQ(Get("extra-file.img"), "extra");
  EXPECT_EQ(Of("panel").back().text, " ...Copy files in progress... ");

  // A path that climbs out of the image's folder is refused, and nothing is copied.
  RunRule(th, entry, "CopyFilesDaCartellaISO", "..\\..\\prog\\secret");  // outside the image's folder
  RunRule(th, entry, "CopyFilesDaCartellaISO", "absent.img");
  // Renaming IsoFile makes ImagePath point to a missing file.
  entry.IsoFile = "gone.iso";
  RunRule(th, entry, "CopyImage", "x.iso");
  // In this fixture the image's folder is dir/images, as the expected messages show.
  std::string images = dir.path().string() + "/images/";
  EXPECT_EQ(ErrorLog(),
            "Rule path ..\\..\\prog\\secret refused: it leaves its folder\r\n"
            "Copy Files Da Cartella ISO: Folder " +
                images + "absent.img not found\r\n" + "Copy Image: File " + images + "gone.iso not found\r\n");
}

TEST_F(FileCommandsTest, ExtraCopies) {
  WriteText(entry.ImagePath(), "extra image");
  // Unlike CopyFilesDaCartellaISO, the extra copy keeps the space in the name and goes under
  // Extra.
  CopyExtraImage(th, entry.ImagePath());
  EXPECT_EQ(Get("Extra/test live.iso"), "extra image");

  fs::path mine = dir.path() / "my files";
  WriteText(mine / "a.txt", "a");
  WriteText(mine / "deep" / "b.txt", "b");
  // The folder is copied with its own name under Extra, subfolders included.
  CopyExtraFolder(th, mine);
  EXPECT_EQ(Get("Extra/my files/a.txt"), "a");
  EXPECT_EQ(Get("Extra/my files/deep/b.txt"), "b");
  // Extra copies put the counter after the name and count the current file, so the last of two
  // reads 2/2.
  EXPECT_EQ(Of("status").back().text, " ...Copying extra file b.txt [ 2/2 ]");

  // A missing image is reported under the Copy Files Da Cartella ISO label and a missing folder
  // under Copy Folder.
  CopyExtraImage(th, dir.path() / "none.iso");
  CopyExtraFolder(th, dir.path() / "no folder");
  EXPECT_EQ(ErrorLog(), "Copy Files Da Cartella ISO: Folder " + (dir.path() / "none.iso").string() +
                            " not found\r\nCopy Folder: Folder " + (dir.path() / "no folder").string() +
                            " not found\r\n");
}

TEST_F(FileCommandsTest, ExtraAutoMenuDeciphersItsMenuAndCopiesTheImage) {
  if (FindProgram("7z").empty()) GTEST_SKIP() << "7z needed";
  ctx.settings.WriteString("Settings", kAutoMenuKeySetting, "MENUKEYS");
  // Each menu line is ciphered on its own with the key that the setting above holds.
  std::string cod = CipherText("xtitle Auto menu", "MENUKEYS") + "\r\n" + CipherText("1label one", "MENUKEYS") + "\r\n";
  // The VELMO_1 archive in the program folder carries the ciphered menu and one plain file.
  MakeSevenZipArchive(ctx.program_folder / "VELMO_1", {{"_ISO_/BOOT/VELMO.cod", cod}, {"_ISO_/BOOT/menu.c32", "m"}});
  WriteText(entry.ImagePath(), "auto image");
  CopyExtraAutoMenu(th, entry.ImagePath());
  // The deciphered lines are written to VELMO.EXT with CRLF ends, the .cod file is not left
  // behind, other archive files arrive unchanged, and the image is copied into _ISO_ keeping its
  // space.
  EXPECT_EQ(Get("_ISO_/BOOT/VELMO.EXT"), "title Auto menu\r\nlabel one\r\n");
  EXPECT_FALSE(fs::exists(base() / "_ISO_/BOOT/VELMO.cod"));
  EXPECT_EQ(Get("_ISO_/BOOT/menu.c32"), "m");
  EXPECT_EQ(Get("_ISO_/test live.iso"), "auto image");

  entry.IsoFile = "gone.iso";
  CopyExtraAutoMenu(th, entry.ImagePath());
  // A missing image is reported with the full ImagePath.
  EXPECT_EQ(ErrorLog(), "Copy Files Da Cartella ISO: Folder " + entry.ImagePath() + " not found\r\n");
}

}  // namespace
}  // namespace velmo
