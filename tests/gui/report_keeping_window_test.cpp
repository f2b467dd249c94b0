// What the report and the logs keep: "Check for update" and "Search Burner" add their
// lines below what the report holds; "Delete old logs" leaves the logs being written.

#include <QAction>

#include "app/context.h"
#include "app/log.h"
#include "gui/window_ui.h"
#include "platform/files.h"
#include "support/tools_fixture.h"
#include "support/update_server.h"
#include "updates/update_strings.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEarlier = "A line of the report from before";

struct ReportKeepingTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    window->ui().AddReport(kEarlier);
  }
  QString Report() { return window->ReportEdit()->toPlainText(); }
};

TEST_F(ReportKeepingTest, CheckForUpdateAddsItsLinesBelowTheReport) {
  const fs::path answer = dir.path() / "answer.txt";
  WriteText(answer, "velmoreportedit A line from the update server\r\nnessun aggiornamento\r\n");
  UpdateServer server({"--text", answer.string()});
  ConfigureUpdates(home, server.url());
  window->Item("MenuHelpUpdate")->trigger();
  window->WaitForUpdate();
  EXPECT_EQ(window->CurrentPage(), kTabREP);
  EXPECT_TRUE(Report().startsWith(kEarlier)) << Report().toStdString();
  EXPECT_TRUE(Report().contains(" A line from the update server")) << Report().toStdString();
}

TEST_F(ReportKeepingTest, CheckForUpdateWithoutAServerSaysSoBelowTheReport) {
  // No Update/Server in the settings and none built in: nobody is asked.
  window->Item("MenuHelpUpdate")->trigger();
  EXPECT_FALSE(window->UpdateRunning());
  EXPECT_EQ(window->StatusLabel()->text().toStdString(), rsupdnoserver.Text());
  EXPECT_EQ(window->StatusBar1()->panel(kPanelActivity).toStdString(), rsupdnoserver.Text());
  EXPECT_EQ(Report().toStdString(), std::string(kEarlier) + "\n" + rsupdnoserver.Text());
  EXPECT_EQ(rsupdnoserver.Text(), "No update server is configured: there is nowhere to look for updates.");
}

TEST_F(ReportKeepingTest, SearchBurnerAddsItsLinesBelowTheReport) {
  // A stand-in wodim on PATH that finds one drive.
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  WriteStandInWodim(bin);
  ScopedPath path(bin.string() + ":/usr/bin:/bin");
  window->Item("searchBurn")->trigger();
  EXPECT_TRUE(Report().startsWith(kEarlier)) << Report().toStdString();
  EXPECT_TRUE(Report().contains(" ...Check presence burner:"));
  EXPECT_TRUE(Report().contains(" Burner found in 1,0,0"));
}

TEST_F(WindowTest, DeleteOldLogsKeepsTheLogsBeingWritten) {
  const Log& log = window->session().ctx.log;
  const auto day = std::chrono::hours(24);
  const auto now = Log::Clock::now();
  const fs::path today = log.DailyLogPath(now);
  ASSERT_TRUE(fs::exists(today));  // the start-up wrote its trace
  const fs::path older[] = {log.DailyLogPath(now - day), log.CriticalLogPath(now - 3 * day),
                            log.SpecialLogPath(now - 2 * day)};
  for (const fs::path& file : older) WriteText(file, "x");

  window->Item("MenuFileDeleteLog")->trigger();

  for (const fs::path& file : older) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(today));
  const std::string trace = ReadText(today).value_or("");
  EXPECT_NE(trace.find("Start LoadHint"), std::string::npos);
  EXPECT_EQ(window->StatusBar1()->panel(kPanelActivity), "old logs deleted");
  // The program goes on writing it.
  window->session().ctx.log.WriteLog("after the deletion");
  EXPECT_NE(ReadText(today).value_or("").find("after the deletion"), std::string::npos);
}

}  // namespace
}  // namespace velmo::gui
