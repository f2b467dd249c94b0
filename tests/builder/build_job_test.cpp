#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "support/scripted_ui.h"

namespace velmo {
namespace {

class CreateThTest : public BuilderTest {};

TEST_F(CreateThTest, NotificationsCarryTheirFieldsToTheUi) {
  ScriptedUi shown;
  ConnectToUi(th, shown);
  th.NotifyStatus("label");
  th.NotifyPanel(1, " ...Extracting");
  th.NotifyReport("a report line");
  th.NotifyBar1Max(5000);
  th.NotifyBar1Position(1200);
  th.NotifyBar2Position(7);
  EXPECT_EQ(shown.status_label, "label");
  EXPECT_EQ(shown.status[1], " ...Extracting");
  EXPECT_EQ(shown.report, std::vector<std::string>{"a report line"});
  ASSERT_EQ(shown.progress.size(), 3u);
  EXPECT_EQ(shown.progress[1].bar, 1);
  EXPECT_EQ(shown.progress[1].position, 1200);
  EXPECT_EQ(shown.progress[1].max, 5000);
  EXPECT_EQ(shown.progress[2].bar, 2);
  EXPECT_EQ(shown.progress[2].max, 100);
  // The carried fields stay readable after the notification.
  EXPECT_EQ(th.progress.ProgressValue, 7);
  EXPECT_EQ(th.progress.StatusText, "a report line");
  EXPECT_EQ(th.progress.StatusPanel, 1);
}

TEST_F(CreateThTest, TheBaseFollowsDirectExtraction) {
  EXPECT_EQ(th.Base(), th.options.Temp);
  th.options.Direct = true;
  EXPECT_EQ(th.Base(), th.target.Root);
  for (const char* fat32 : {"FAT32", "fat32", " FAT32 "}) {
    th.target.FileSystem = fat32;
    EXPECT_TRUE(th.TargetIsFat32()) << fat32;
  }
  th.target.FileSystem = "NTFS";
  EXPECT_FALSE(th.TargetIsFat32());
}

// Bar 2 never shows the build as complete before its end (the image still being
// written, the stick still being made bootable): held below what reads as 100 % until
// the build finishes.
TEST_F(CreateThTest, BarTwoReadsFullOnlyAtTheEnd) {
  ScriptedUi shown;
  ConnectToUi(th, shown);
  th.NotifyBar2Max(800);
  th.NotifyBar2Position(400);
  EXPECT_EQ(shown.progress.back().position, 400);
  // Held where its rounded percentage (the window's caption) still reads 99.
  th.NotifyBar2Position(800);
  EXPECT_EQ(shown.progress.back().position, 795);
  th.NotifyBar2Position(5000);
  EXPECT_EQ(shown.progress.back().position, 795);
  th.progress.Finishing = true;
  th.NotifyBar2Position(800);
  EXPECT_EQ(shown.progress.back().position, 800);
  EXPECT_EQ(shown.progress.back().max, 800);
}

// A build cancelled halfway fails as a whole with "Cancelled", whatever it ran into
// when its tool was stopped; tool output goes to the log and its own notification.
TEST_F(CreateThTest, CancelNamesTheFailureAndToolOutputIsLogged) {
  ScriptedUi shown;
  ConnectToUi(th, shown);
  EXPECT_FALSE(th.Cancelled());
  th.Cancel();
  EXPECT_TRUE(th.Cancelled());
  th.FailBuild("the files could not be copied to the stick");
  EXPECT_EQ(th.outcome.Failure, "Cancelled");
  th.NotifyToolOutput("7-Zip [64] 26.02 : Copyright (c) 1999-2026 Igor Pavlov");
  EXPECT_EQ(shown.report.back(), "7-Zip [64] 26.02 : Copyright (c) 1999-2026 Igor Pavlov");
  std::vector<std::string> seen;
  th.notify.OnToolOutput = [&seen](const BuildJob& t) { seen.push_back(t.progress.StatusText); };
  th.NotifyToolOutput("Everything is Ok");
  EXPECT_EQ(seen, std::vector<std::string>{"Everything is Ok"});
}

}  // namespace
}  // namespace velmo
