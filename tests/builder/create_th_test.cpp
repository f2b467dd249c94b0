/*
 * Checks two things about the build job. First, its notifications reach a UI connected by
 * ConnectToUi: the status label, panel text, report lines and both progress bars. Second, it
 * decides where files go: the temporary folder, or the target root when Direct is set, and whether
 * the target file system counts as FAT32.
 */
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
  // The panel text is stored by panel number.
  EXPECT_EQ(shown.status[1], " ...Extracting");
  EXPECT_EQ(shown.report, std::vector<std::string>{"a report line"});
  ASSERT_EQ(shown.progress.size(), 3u);
  EXPECT_EQ(shown.progress[1].bar, 1);
  EXPECT_EQ(shown.progress[1].position, 1200);
  EXPECT_EQ(shown.progress[1].max, 5000);
  EXPECT_EQ(shown.progress[2].bar, 2);
  // Bar 2 gets a maximum of 100 without any NotifyBar2Max call.
  EXPECT_EQ(shown.progress[2].max, 100);
  // The carried fields stay readable after the notification.
  EXPECT_EQ(th.ProgressValue, 7);
  // StatusText holds the report line because the report was the last text notified. StatusPanel
  // still holds 1, from the panel call.
  EXPECT_EQ(th.StatusText, "a report line");
  EXPECT_EQ(th.StatusPanel, 1);
}

TEST_F(CreateThTest, TheBaseFollowsDirectExtraction) {
  EXPECT_EQ(th.Base(), th.BuildTemp);
  th.Direct = true;
  EXPECT_EQ(th.Base(), th.TargetRoot);
  // The FAT32 test ignores case and surrounding blanks.
  for (const char* fat32 : {"FAT32", "fat32", " FAT32 "}) {
    th.TargetFileSystem = fat32;
    EXPECT_TRUE(th.TargetIsFat32()) << fat32;
  }
  th.TargetFileSystem = "NTFS";
  EXPECT_FALSE(th.TargetIsFat32());
}

}  // namespace
}  // namespace velmo
