// File-menu commands of the window: reset settings, the settings report, saving and
// cleaning the report, and the two exits.

#include <QPlainTextEdit>

#include "app/app_strings.h"
#include "app/format.h"
#include "catalogue/catalogue_files.h"
#include "gui/window_ui.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

TEST_F(WindowTest, ResetSettingsEmptiesTheSelection) {
  AssignByDialog(kListLinux, "Xubuntu 24.04 LTS", Image("xubuntu-24.04.1-desktop-amd64.iso", 5000));
  ClickCheck(kListLinux, RowNamed(kListLinux, "Xubuntu 24.04 LTS"));
  auto& ctx = window->session().ctx;
  ctx.settings.WriteString("USB", "TimeoutUSB", "12");
  ASSERT_TRUE(fs::exists(home / "CFG" / kChargerFile));

  // A No changes nothing; a Yes resets.
  // (Ticking a live image may have asked the persistence question first.)
  ui.questions.clear();
  ui.answers = {false};
  window->MenuFileResetClick();
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].text, rsresetquestion.Text());
  EXPECT_EQ(ctx.settings.ReadString("USB", "TimeoutUSB"), "12");
  EXPECT_TRUE(fs::exists(home / "CFG" / kChargerFile));
  EXPECT_FALSE(window->session().selection.SelectedList.empty());

  ui.answers = {true};
  window->MenuFileResetClick();
  EXPECT_EQ(ctx.settings.ReadString("USB", "TimeoutUSB"), "400");
  EXPECT_FALSE(fs::exists(home / "CFG" / kChargerFile));
  EXPECT_TRUE(window->session().selection.SelectedList.empty());
  EXPECT_FALSE(View(kListLinux)->IsChecked(RowNamed(kListLinux, "Xubuntu 24.04 LTS")));
  EXPECT_FALSE(window->SideButton(kTabLNX)->badgeVisible());
  EXPECT_EQ(window->SpazioISO()->text().toStdString(), FormatSize(window->session().selection.BaseSize()));
  EXPECT_EQ(window->StatusBar1()->panel(kPanelActivity), "settings reseted");
  EXPECT_EQ(window->StatusBar1()->panel(kPanelSelected), "0");
  // The image stays assigned: only the choice of what to build went.
  EXPECT_EQ(View(kListLinux)->CellIcon(RowNamed(kListLinux, "Xubuntu 24.04 LTS"), 1), kIconImage);
}

TEST_F(WindowTest, SettingsReportCountsTheSelection) {
  AssignByDialog(kListLinux, "Xubuntu 24.04 LTS", Image("xubuntu-24.04.1-desktop-amd64.iso", 3 << 20));
  ClickCheck(kListLinux, RowNamed(kListLinux, "Xubuntu 24.04 LTS"));
  window->ShowSettingsReport();
  EXPECT_EQ(window->CurrentPage(), kTabREP);
  const QString report = window->ReportEdit()->toPlainText();
  EXPECT_TRUE(report.contains(QString::fromStdString("TOT LINUX --> " + FormatSize(3 << 20)))) << report.toStdString();
  EXPECT_TRUE(report.contains("TOT ANTIVIRUS --> "));
}

TEST_F(WindowTest, SaveAndCleanReport) {
  window->ui().AddReport("first line");
  window->ui().AddReport("second line");
  window->creaLogClick();
  window->creaLogClick();
  const fs::path log = home / "log";
  EXPECT_EQ(ReadText(log / "log_report.txt").value_or(""), "first line\r\nsecond line\r\n");
  EXPECT_TRUE(fs::exists(log / "log_report(2).txt"));
  EXPECT_EQ(window->StatusBar1()->panel(kPanelActivity), "log file is create in log directory");
  window->clearLogClick();
  EXPECT_TRUE(window->ReportEdit()->toPlainText().isEmpty());
}

TEST_F(WindowTest, ExitsAskAndCleanUpAsTheyShould) {
  const fs::path temp = home / "CFG" / "temp.txt";
  WriteText(temp, "x");
  // The close box: No keeps the window; Yes would leave the files of the run.
  ui.answers = {false};
  EXPECT_FALSE(window->close());
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].text, "Exit from VELMO?");
  EXPECT_TRUE(fs::exists(temp));
  EXPECT_FALSE(quit_code);
  // The Exit command: Yes deletes them and ends the program with 0.
  ui.answers = {true};
  window->closeAllClick();
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(quit_code, 0);
}

}  // namespace
}  // namespace velmo::gui
