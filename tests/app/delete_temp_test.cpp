/*
 * Tests for DeleteTemporaryFiles, which empties the configured temp folder, removes files ending
 * in .temp directly inside the ISO folder, and reports through status text, the daily log and
 * message boxes. Each test gets a fresh home folder and a scripted UI, and SetUp points both
 * folders inside that home before any call.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/context.h"
#include "app/delete_temp.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

struct DeleteTempTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  // ctx is built from home and ui, which works because members are initialised in declaration
  // order, so both exist before ctx; keep them declared above it.
  AppContext ctx{home.path(), ui};
  void SetUp() override {
    ctx.temp_folder = home.path() / "Temp";
    ctx.iso_folder = home.path() / "ISO";
  }
};

TEST_F(DeleteTempTest, WhatGoesAndWhatStays) {
  // Each entry is written before the call and marked with whether it must be gone afterwards: the
  // suffix match ignores case, must end the name, and reaches neither subfolders of the ISO folder
  // nor other folders.
  struct Entry {
    fs::path path;
    bool deleted;
  } entries[] = {
      {ctx.temp_folder / "menu.lst", true},
      {ctx.temp_folder / "VELMO" / "syslinux.cfg", true},
      {ctx.temp_folder / ".hidden", true},
      {ctx.iso_folder / "ubuntu.iso.temp", true},  // an unfinished download
      {ctx.iso_folder / "MEMTEST.ISO.TEMP", true},
      {ctx.iso_folder / "ubuntu.iso", false},
      {ctx.iso_folder / "notes.temp.txt", false},
      {ctx.iso_folder / "sub" / "deep.temp", false},  // only the folder itself
      {home.path() / "elsewhere.temp", false},
  };
  for (const auto& e : entries) WriteText(e.path, "x");

  auto outcome = DeleteTemporaryFiles(ctx);
  EXPECT_TRUE(outcome.temp_emptied);
  // Comparing !exists with deleted fails both for a kept file that vanished and for a deleted file
  // that stayed, and prints the path.
  for (const auto& e : entries) EXPECT_EQ(!fs::exists(e.path), e.deleted) << e.path;
  EXPECT_TRUE(fs::is_directory(ctx.temp_folder));
  EXPECT_TRUE(fs::is_empty(ctx.temp_folder));
  // The order of downloads_deleted is not checked, so it is sorted first; MEMTEST comes before
  // ubuntu because uppercase letters sort before lowercase.
  std::vector<fs::path> gone = outcome.downloads_deleted;
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ(gone, (std::vector<fs::path>{ctx.iso_folder / "MEMTEST.ISO.TEMP", ctx.iso_folder / "ubuntu.iso.temp"}));
  EXPECT_EQ(ui.status[1], "temp files deleted");
  EXPECT_TRUE(ui.messages.empty());
}

// Neither folder is created here, so absent folders must still count as emptied with nothing
// deleted.
TEST_F(DeleteTempTest, MissingFoldersAreNoError) {
  auto outcome = DeleteTemporaryFiles(ctx);
  EXPECT_TRUE(outcome.temp_emptied);
  EXPECT_TRUE(outcome.downloads_deleted.empty());
  EXPECT_EQ(ui.status[1], "temp files deleted");
}

TEST_F(DeleteTempTest, AnUnsetOrRootFolderIsLeftAlone) {
  // Both an empty path and the filesystem root must be refused with the same log line, and
  // /proc/self still existing afterwards shows the root pass deleted nothing there.
  for (const fs::path& folder : {fs::path(), fs::path("/")}) {
    ctx.temp_folder = folder;
    ctx.iso_folder.clear();
    DeleteTemporaryFiles(ctx);
    EXPECT_NE(DailyLogText(ctx.log).find("TempFolder not set, nothing deleted"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists("/proc/self"));
}

TEST_F(DeleteTempTest, LeftOversAreForcedOrReported) {
  // A folder without permissions stops a plain delete for anyone but root; the forced
  // delete of the whole folder goes further; what is still there is reported.
  fs::path locked = ctx.temp_folder / "locked";
  WriteText(locked / "inner.bin", "x");
  // Read and execute only: the folder stays listable but a non-root user cannot remove inner.bin
  // from it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  auto outcome = DeleteTemporaryFiles(ctx);
  bool left = fs::exists(locked / "inner.bin");
  // Write permission is given back before any ASSERT can end the test early, so the temporary home
  // can still be removed.
  if (fs::exists(locked)) fs::permissions(locked, fs::perms::owner_all);
  // Whether the file survives depends on the running user, so both outcomes are accepted as long
  // as temp_emptied matches it.
  EXPECT_EQ(outcome.temp_emptied, !left);
  EXPECT_TRUE(fs::is_directory(ctx.temp_folder)) << "the folder was not made again";
  if (left) {
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Attention please!");
    EXPECT_EQ(ui.messages[0].text, "Error deleting folder!\r\nAccess is Denied!\r\n" + ctx.temp_folder.string());
    EXPECT_NE(DailyLogText(ctx.log).find("Running force delete TempFolder " + ctx.temp_folder.string()),
              std::string::npos);
    EXPECT_NE(DailyLogText(ctx.log).find("Error removing " + ctx.temp_folder.string()), std::string::npos);
  } else {
    EXPECT_TRUE(ui.messages.empty());
  }
}

}  // namespace
}  // namespace velmo
