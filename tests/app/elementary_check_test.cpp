// Needs installed programs: 7z wget xorriso extlinux

#include <gtest/gtest.h>

#include <algorithm>

#include "app/context.h"
#include "app/elementary_check.h"
#include "app/self_tests.h"
#include "platform/files.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The fixture builds the tools archive in a fresh home before each test, then points the temp and
// ISO folders inside it; Log and Logged read the daily log back as text.
struct ElementaryCheckTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};

  void SetUp() override {
    MakeToolsArchive(home.path());
    ctx.temp_folder = home.path() / "Temp";
    ctx.iso_folder = home.path() / "ISO";
  }
  std::string Log() const { return DailyLogText(ctx.log); }
  bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }
  // A missing probe name records a failure and returns Failed, so the caller's comparison fails
  // too instead of dereferencing end.
  static ProbeState StateOf(const ElementaryCheck& check, const std::string& name) {
    auto it = std::find_if(check.probes.begin(), check.probes.end(), [&](auto& p) { return p.name == name; });
    EXPECT_NE(it, check.probes.end()) << name;
    return it == check.probes.end() ? ProbeState::Failed : it->state;
  }
};

TEST_F(ElementaryCheckTest, EveryToolOfThisMachinePasses) {
  // A leftover file checks that the file probe empties the temp folder first; the is_empty check
  // at the end depends on it.
  WriteText(ctx.temp_folder / "old" / "left.bin", "x");
  auto check = CheckElementaryActions(ctx, std::nullopt);
  EXPECT_TRUE(check.ok);
  std::vector<std::string> names;
  for (const auto& p : check.probes) names.push_back(p.name);
  // Without a target folder exactly these six probes run, in this order.
  EXPECT_EQ(names, (std::vector<std::string>{"files", "7z", "wget", "mkisofs", "bcdedit", "gsar"}));
  // bcdedit is NotAvailable while check.ok is still true, so NotAvailable does not count as a
  // failure.
  EXPECT_EQ(StateOf(check, "bcdedit"), ProbeState::NotAvailable);
  EXPECT_EQ(ui.report, (std::vector<std::string>{
                           "Check if create, modify, copy files..",
                           "Test files operations went well",
                           "Test operation on 7z went well",
                           "Test operation on Wget went well",
                           "Test operation on Mkisofs went well",
                           "Test operation on BCDedit not available on this system",
                           "Test operation on Gsar went well",
                       }));
  EXPECT_EQ(ui.status_label, "Verification successful!!");
  EXPECT_EQ(ui.status[1], "");
  for (const char* line :
       {"=======================", "Check Elementary Actions", "Deleting files from ", "All files deleted",
        "File extracted, modyfing...", "File menu.lst modified", "Check CMC done", "Result test 7z: OK", "Wget found",
        "Result test wget: OK", "mkisofs.exe found", "mkisofs.exe executed", "Result test mkisofs: OK",
        "Result test bcdedit: not available", "Result test gsar: OK"})
    EXPECT_TRUE(Logged(line)) << line;
  // Nothing of the probes is left behind.
  EXPECT_TRUE(fs::is_empty(ctx.temp_folder));
  // The ISO that the mkisofs probe builds in the home folder must be removed as well.
  EXPECT_FALSE(fs::exists(home.path() / "test_mkisofs.iso"));
}

TEST_F(ElementaryCheckTest, MissingToolsGoWrongNeverPass) {
  // The ScopedPath over an empty folder is what makes the external tools missing for this test, as
  // the expectations below show; gsar still passes.
  ScopedPath none((home.path() / "empty").string());
  auto check = CheckElementaryActions(ctx, std::nullopt);
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(StateOf(check, "files"), ProbeState::Failed);  // no 7-Zip: menu.lst cannot be extracted
  EXPECT_EQ(StateOf(check, "7z"), ProbeState::Failed);
  EXPECT_EQ(StateOf(check, "wget"), ProbeState::Failed);
  EXPECT_EQ(StateOf(check, "mkisofs"), ProbeState::Failed);
  EXPECT_EQ(StateOf(check, "gsar"), ProbeState::Passed);  // our own code
  EXPECT_TRUE(ui.Reported("Test operation on 7z went wrong"));
  EXPECT_TRUE(ui.Reported("Test operation on Mkisofs went wrong"));
  EXPECT_TRUE(ui.Reported("File not extracted in " + ctx.temp_folder.string()));
  // A missing wget is shown to the user in a message, not only written to the report.
  EXPECT_TRUE(ui.Showed("Wget is not present. Update VELMO_1!"));
  EXPECT_EQ(ui.status_label, "Verification was negative!!");
  EXPECT_TRUE(Logged("Result test 7z: KO"));
  EXPECT_TRUE(Logged("Check CMC fail"));
  EXPECT_TRUE(Logged("Wget not found"));
}

// Passing a target folder adds the usb and syslinux probes; a plain temporary folder is not the
// root of a mounted FAT or ext volume, so syslinux fails and check.ok is false even though usb
// passes.
TEST_F(ElementaryCheckTest, TargetFolderPassesFilesButNotSyslinux) {
  TempDir target;
  auto check = CheckElementaryActions(ctx, target.path());
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(StateOf(check, "usb"), ProbeState::Passed);
  EXPECT_EQ(StateOf(check, "syslinux"), ProbeState::Failed);
  EXPECT_TRUE(ui.Reported("Test operations on USB went well"));
  EXPECT_TRUE(ui.Reported("Test operation on Syslinux went wrong"));
  const std::string root = target.path().string();
  for (const std::string& line :
       {"File copied in " + root, "File deleted from " + root, "Creation INI file in " + root,
        std::string("File INI created"), std::string("File INI modified"), std::string("File INI deleted"),
        std::string("syslinux.exe found"), root + " is not the root of a mounted FAT or ext volume"})
    EXPECT_TRUE(Logged(line)) << line;
  // extlinux was not let loose on a plain folder, and the target is clean again.
  EXPECT_TRUE(fs::is_empty(target.path()));
}

// A regular file named blocker sits where a parent folder must go, so the Temp folder beneath it
// cannot be created.
TEST_F(ElementaryCheckTest, TempFolderThatCannotBeCreated) {
  WriteText(home.path() / "blocker", "a file where the folder should go");
  ctx.temp_folder = home.path() / "blocker" / "Temp";
  EXPECT_FALSE(TempFolderTest(ctx));
  EXPECT_TRUE(Logged("Create " + ctx.temp_folder.string() + " directory"));
  EXPECT_TRUE(Logged("Directory not created"));
  // The report holds only the failure line, so nothing else is reported once creation fails.
  EXPECT_EQ(ui.report, (std::vector<std::string>{"Directory not created"}));
}

TEST_F(ElementaryCheckTest, TargetThatRefusesFiles) {
  TempDir target;
  // Read and execute only, so a user without elevated rights cannot create files in the target.
  fs::permissions(target.path(), fs::perms::owner_read | fs::perms::owner_exec);
  bool writable = IsFolderWritable(target.path());
  // Elevated rights ignore folder permissions, so the test checks writability itself and skips
  // instead of failing.
  if (writable) GTEST_SKIP() << "running with rights that ignore folder permissions";
  EXPECT_FALSE(TargetFileTest(ctx, target.path()));
  EXPECT_TRUE(ui.Reported("File not copied in USB"));
  EXPECT_TRUE(ui.Reported("File INI not created in USB"));
  // Permissions are restored so the temporary target can be removed afterwards.
  fs::permissions(target.path(), fs::perms::owner_all);
}

TEST(ExtlinuxTest, FileSystemsItInstallsOn) {
  // FAT, ext, btrfs and ntfs3 type names are accepted; memory, overlay, optical, exFAT and empty
  // names are not.
  for (const char* t : {"vfat", "ext4", "btrfs", "ntfs3"}) EXPECT_TRUE(ExtlinuxSupports(t)) << t;
  for (const char* t : {"tmpfs", "overlay", "iso9660", "exfat", ""}) EXPECT_FALSE(ExtlinuxSupports(t)) << t;
}

}  // namespace
}  // namespace velmo
