// Needs installed programs: 7z xorriso
// An ISO build through the window with the program's own build core and a small real
// image (Debian's GRUB rescue CD), and the Report page as the person sees it at the
// end: the report lines, the status texts, the bars and the status bar. The page is
// grabbed into a picture; VELMO_REPORT_SHOT names a file to keep it in.
//
// The boot files come from the tools archive the build assembled into its program
// folder when there is one (target velmo_home), else from a small archive holding only
// the El Torito boot file.

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <cstdlib>

#include "platform/process.h"
#include "support/tools_fixture.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRescueCd = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso";

TEST_F(WindowTest, ReportPageAfterAnIsoBuild) {
  if (!fs::exists(kRescueCd)) GTEST_SKIP() << kRescueCd << " is not installed (grub-rescue-pc)";
  for (const char* program : {"7z", "xorriso"})
    if (FindProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
  const fs::path built_archive = fs::path(VELMO_HOME_DIR) / "VELMO_1";
  if (fs::exists(built_archive))
    fs::copy_file(built_archive, home / "VELMO_1", fs::copy_options::overwrite_existing);
  else
    MakeToolsArchive(home);
  fs::copy_file(kRescueCd, images / "grub-rescue-cdrom.iso");
  AssignByDialog(kListUtility, "GRUB Rescue CD", images / "grub-rescue-cdrom.iso");
  ClickCheck(kListUtility, RowNamed(kListUtility, "GRUB Rescue CD"));
  ASSERT_EQ(window->session().selection.SelectedList.size(), 1u);

  window->resize(1180, 760);
  window->show();
  const fs::path iso = dir.path() / "velmo-rescue.iso";
  ui.choices.push_back(iso.string());
  window->StartIsoBuild();
  ASSERT_TRUE(window->BuildRunning()) << (ui.messages.empty() ? "" : ui.messages.back().text);
  window->WaitForBuild();
  QApplication::processEvents();

  ASSERT_TRUE(fs::exists(iso));
  const QString report = window->ReportEdit()->toPlainText();
  EXPECT_TRUE(report.contains("Starting to make VELMO ISO")) << report.toStdString();
  EXPECT_TRUE(report.contains("GRUB Rescue CD : grub-rescue-cdrom.iso")) << report.toStdString();
  EXPECT_TRUE(report.contains(QString::fromStdString(iso.string()))) << report.toStdString();
  EXPECT_FALSE(report.contains("Error building ISO")) << report.toStdString();
  EXPECT_EQ(window->CurrentPage(), kTabREP);
  EXPECT_EQ(window->StatusBar1()->panel(kPanelActivity), " ...ISO Built");
  // The end of a build leaves the state panel and the download counter's panel empty.
  EXPECT_EQ(window->StatusBar1()->panel(kPanelState), "");
  EXPECT_EQ(window->StatusBar1()->panel(kPanelDownloads), "");
  // The whole-build bar ends full; the window's caption has no percentage any more.
  EXPECT_EQ(window->ProgressBar(2)->percent(), 100);
  EXPECT_FALSE(window->windowTitle().contains('%'));
  EXPECT_FALSE(window->StatusLabel()->text().contains("..."));

  const QPixmap shot = window->grab();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromStdString((dir.path() / "report-page.png").string())));
  if (const char* keep = std::getenv("VELMO_REPORT_SHOT")) {
    EXPECT_TRUE(shot.save(keep));
  }
}

}  // namespace
}  // namespace velmo::gui
