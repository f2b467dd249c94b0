/*
 * Tests CheckPath, which vets a folder before it is used. A writable folder with a plain name
 * passes, is logged as OK and leaves no probe behind. A name with a space or a special character
 * fails with an "ERROR!" message that points at the culprit. A missing folder fails as not
 * writable, with a critical-log line.
 */
#include <gtest/gtest.h>

#include "app/check_path.h"
#include "app/context.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

struct CheckPathTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
  // An absent critical log reads as empty text, so "no line" and "no file" look the same to the
  // finds below.
  std::string Critical() { return ReadText(ctx.log.CriticalLogPath()).value_or(""); }
};

TEST_F(CheckPathTest, WritableFolderPassesAndLeavesNoProbe) {
  EXPECT_TRUE(CheckPath(ctx, home.path().string(), "Temp Folder"));
  EXPECT_TRUE(ui.messages.empty());
  // The writability probe must be removed after the check.
  EXPECT_FALSE(fs::exists(home.path() / "tstperm"));
  auto log = ReadText(ctx.log.DailyLogPath()).value_or("");
  EXPECT_NE(log.find("Il controllo= Temp Folder"), std::string::npos);
  EXPECT_NE(log.find(home.path().string() + " --> OK"), std::string::npos);
}

TEST_F(CheckPathTest, CulpritIsSpaceOrTheCharacter) {
  struct Case {
    std::string folder;
    std::string culprit;
    // The cases show a fail line in the critical log for a character culprit but not for a space.
    bool critical_line;
  } cases[] = {
      {"my folder", "Space", false},
      {"a+b", "+", true},
      {"a+b c", "Space", false},  // a space anywhere wins, even after another culprit
      {"caf\xc3\xa9", "\xc3", true},
  };
  for (const auto& c : cases) {
    // Cleared per case so that each case must produce exactly one message.
    ui.messages.clear();
    fs::path folder = home.path() / c.folder;
    fs::create_directories(folder);
    EXPECT_FALSE(CheckPath(ctx, folder.string(), "ISO Directory")) << c.folder;
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "ERROR!");
    const std::string& text = ui.messages[0].text;
    // The text must start with the label, then the "\n\r" breaks, before the culprit.
    EXPECT_EQ(text.rfind("ISO Directory\n\rSpecial characters not allowed!\n\r\n\r", 0), 0u) << text;
    EXPECT_NE(text.find("--> " + c.culprit + " <--"), std::string::npos) << text;
    EXPECT_EQ(Critical().find("Check ISO Directory fail = " + folder.string()) != std::string::npos, c.critical_line)
        << c.folder;
  }
}

TEST_F(CheckPathTest, MissingFolderIsNotWritable) {
  std::string missing = (home.path() / "nothere").string();
  EXPECT_FALSE(CheckPath(ctx, missing, "Temp Folder"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Attention please!");
  EXPECT_NE(Critical().find("Attention please! " + missing + " not Writable"), std::string::npos);
}

}  // namespace
}  // namespace velmo
