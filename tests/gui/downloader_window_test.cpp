// The Downloader page with a loopback server: the download offer of a tick, two
// downloads running in their slot rows, PAUSE. Set VELMO_DOWNLOADER_SHOT to a PNG path
// to keep the picture of the page with two downloads running.

#include <QCoreApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <chrono>
#include <cstdlib>

#include "downloads/download_fixture.h"
#include "gui/main_window/downloader_page.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

template <typename F>
bool WaitFor(F done, int seconds = 60) {
  // Pumps the event loop in slices of at most 20 ms until done() holds. It returns false once the
  // time is up, so a caller's ASSERT fails the test instead of hanging it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // The downloads' network replies and timers run only while events are processed on this
    // thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (done()) return true;
  }
  return false;
}

struct DownloaderWindow : WindowTest {
  fs::path served = dir.path() / "served";
  std::unique_ptr<test::LoopbackServer> server;
  // Each test gets its own served folder and loopback server. It also gets an ISO directory inside
  // the test's temp folder, so downloads land there.
  void SetUp() override {
    WindowTest::SetUp();
    fs::create_directories(served);
    server = std::make_unique<test::LoopbackServer>(served, dir.path() / "requests.log", 150);
    window->session().ctx.settings.WriteString("Settings", "ISO_directory", (dir.path() / "ISO").string());
    window->session().ctx.settings.WriteInt("Download", "wait_new", 0);
  }
  // Returns a reference, so a LinkDownload set here is the one the window queues and fetches.
  Software& Antivirus(int i) { return window->session().lists.antivirus[static_cast<size_t>(i)]; }
};

TEST_F(DownloaderWindow, TickWithoutImageOffersTheDownload) {
  // A 2 MiB file, which the queue row shows as "2.00 Mb".
  std::ofstream(served / "first.iso", std::ios::binary) << std::string(2 * 1048576, 'f');
  Software& entry = Antivirus(0);
  entry.LinkDownload = server->Url("first.iso");
  // Answers yes to the download question that ticking an entry with no image asks.
  ui.answers = {true};
  ClickCheck(kListAntivirus, RowNamed(kListAntivirus, entry.Name));
  DownloaderPage* page = window->Downloader();
  ASSERT_TRUE(WaitFor([&] { return page->ListDownload()->rowCount() == 1; }));
  // The tick is taken back: the entry is queued for download, not selected for the build.
  EXPECT_FALSE(View(kListAntivirus)->IsChecked(RowNamed(kListAntivirus, entry.Name)));
  ASSERT_FALSE(ui.questions.empty());
  EXPECT_EQ(ui.questions.back().title, "Download - " + entry.Name);
  EXPECT_EQ(page->ListDownload()->item(0, 0)->text().toStdString(), entry.Name);
  EXPECT_EQ(page->ListDownload()->item(0, 1)->text().toStdString(), "2.00 Mb");
  EXPECT_TRUE(page->StartButton()->isEnabled());
}

TEST_F(DownloaderWindow, TwoDownloadsRunInTheirSlotRows) {
  for (int i = 0; i < 2; ++i) {
    const std::string name = "slot" + std::to_string(i) + ".iso";
    // Each file gets 6 MiB of its own fill byte. The size passed to AddToQueue is the same 6 MiB.
    std::ofstream(served / name, std::ios::binary) << std::string(6 * 1048576, static_cast<char>('a' + i));
    Antivirus(i).LinkDownload = server->Url("slow/" + name);
    window->Downloads()->AddToQueue(Antivirus(i), 6 * 1048576, false);
  }
  DownloaderPage* page = window->Downloader();
  EXPECT_EQ(page->ListDownload()->rowCount(), 2);
  // Two parallel downloads put the two entries in slot rows 0 and 1, so slot 2's stop button stays
  // disabled.
  page->NumDL()->setValue(2);
  page->StartButton()->click();
  EXPECT_EQ(window->CurrentPage(), kTabDL);
  EXPECT_EQ(page->StartButton()->text(), "PAUSE");
  // Both bars must have moved and the PAUSE button must be enabled again before the slot rows are
  // checked.
  ASSERT_TRUE(WaitFor([&] {
    return page->Bar(0)->position64() > 5 && page->Bar(1)->position64() > 5 && page->StartButton()->isEnabled();
  }));
  EXPECT_EQ(page->NameFile(0)->text().toStdString(), Antivirus(0).Name);
  EXPECT_EQ(page->NameFile(1)->text().toStdString(), Antivirus(1).Name);
  EXPECT_TRUE(page->StopButton(0)->isEnabled());
  EXPECT_TRUE(page->StopButton(1)->isEnabled());
  EXPECT_FALSE(page->StopButton(2)->isEnabled());
  window->resize(1180, 720);
  window->show();
  QCoreApplication::processEvents();
  const QPixmap picture = window->grab();
  ASSERT_FALSE(picture.isNull());
  // The picture is written only when the variable names a non-empty path. Otherwise the grab only
  // has to succeed.
  if (const char* path = std::getenv("VELMO_DOWNLOADER_SHOT"); path && *path) {
    EXPECT_TRUE(picture.save(path, "PNG"));
  }

  // PAUSE: both back in the queue, the slot rows cleared.
  page->StartButton()->click();
  // Pausing is not instant: Idle is awaited before checking that both rows are back in the queue
  // and slot 0 is cleared.
  ASSERT_TRUE(WaitFor([&] { return window->Downloads()->Idle(); }));
  EXPECT_EQ(page->ListDownload()->rowCount(), 2);
  EXPECT_EQ(page->NameFile(0)->text(), "");
  EXPECT_EQ(page->StartButton()->text(), "START");
}

}  // namespace
}  // namespace velmo::gui
