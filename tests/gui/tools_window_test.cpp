// The image tools in the window: the shutdown countdown after a build, the hash
// comparison dialog and the digests through the File menu (offscreen). Nothing is
// powered off: the power-off command is replaced for every test.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "gui/dialogs/tools_dialogs.h"
#include "gui/window_fixture.h"
#include "tools/shutdown.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

// Drives the window's image tools offscreen with no real power-off: a ScopedPowerOff held by the
// fixture replaces the command and counts each request in power_offs. Core swaps the ISO build for
// one that writes a tiny image and reports success at once, leaving the program's own end handlers
// to run. The countdown tests start that build and let a timer in the event loop find the modal
// dialog, because control comes back to the test only through events while that dialog runs. The
// other tests drive ShutdownDialog, HashCompareDialog and the File menu directly and read the fake
// ui's messages and the report page.
struct ToolsWindowTest : WindowTest {
  int power_offs = 0;
  // The comma operator counts the request and then returns 0, so each replaced power-off reports
  // success.
  ScopedPowerOff no_power_off{[this](AppContext&) { return ++power_offs, 0; }};

  // The program's end handlers over a stand-in ISO build that succeeds at once.
  BuildCore Core() {
    // Starts from the real handlers so that only iso and execute differ, and what runs when the
    // build ends is the program's own.
    BuildCore core = RealBuildCore();
    core.iso = [](AppContext& ctx, const BuildRequest&, WindowLock& lock) {
      // Takes the window lock before handing back the job, as starting a build does.
      lock.Lock(false);
      auto th = std::make_unique<BuildJob>(ctx);
      th->options.Mode = "ISO";
      // The first test later expects this file name, velmo.iso, to appear in the report.
      th->options.IsoFile = ctx.program_folder / "velmo.iso";
      return th;
    };
    core.execute = [](BuildJob& th, const BuildSetup&) {
      // Writes a small file so the image exists by the time the end handlers look at it.
      std::ofstream(th.options.IsoFile) << "iso";
      // Marks the medium done and the build successful, the outcome the countdown test expects to
      // be followed by the shutdown question.
      th.outcome.MediumDone = th.outcome.Succeeded = true;
      th.Raise(th.notify.OnIsoDone);
    };
    return core;
  }
};

TEST_F(ToolsWindowTest, CountdownAfterAnIsoBuildAndOkStopsIt) {
  // Only the ISO flag is on here; the next test sets only the USB flag to show that the kind of
  // build must match.
  window->session().ctx.settings.WriteBool("ISO", "Shutdown", true);
  window->SetBuildCore(Core());
  QString first_label;
  bool timer_after_ok = true;
  // Stays -1 unless OK was clicked, so -1 after the build means the dialog never appeared.
  int power_offs_at_ok = -1;
  // Looks for the modal countdown while the build's end runs it, then presses OK.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = window->findChild<ShutdownDialog*>();
    // A tick can come before the dialog exists or is shown; it simply returns and the timer keeps
    // polling.
    if (!dialog || !dialog->isVisible()) return;
    // Stopped first so that no later tick handles the dialog a second time.
    poll.stop();
    first_label = dialog->LabelTime->text();
    EXPECT_TRUE(dialog->ShutdownTimer->isActive());
    EXPECT_EQ(dialog->windowTitle(), "Shutdown");
    EXPECT_EQ(dialog->LabelDesc->text(), "Shutdown the system?");
    QTest::mouseClick(dialog->BtnOk, Qt::LeftButton);
    // Read straight after the click: OK must already have stopped the timer and requested exactly
    // one power-off.
    timer_after_ok = dialog->ShutdownTimer->isActive();
    power_offs_at_ok = power_offs;
  });
  poll.start(20);
  window->StartIsoBuild();
  window->WaitForBuild();
  EXPECT_EQ(first_label, "Time remaining: 10");
  EXPECT_FALSE(timer_after_ok);
  EXPECT_EQ(power_offs_at_ok, 1);
  EXPECT_TRUE(window->ReportEdit()->toPlainText().contains("velmo.iso"));  // the end handler ran first
  // No second power-off once the dialog has gone, however long one waits.
  QTest::qWait(1200);
  EXPECT_EQ(power_offs, 1);
  EXPECT_EQ(window->findChild<ShutdownDialog*>(), nullptr);
}

TEST_F(ToolsWindowTest, OnlyTheMatchingBuildKindCountsDown) {
  window->session().ctx.settings.WriteBool("ISO", "Shutdown", false);
  window->session().ctx.settings.WriteBool("USB", "Shutdown", true);
  window->SetBuildCore(Core());
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = window->findChild<ShutdownDialog*>()) {
      seen = true;
      // If a dialog turned up anyway, Clear closes it so the build can end and the test fails
      // instead of hanging.
      dialog->BtnClear->click();
    }
  });
  poll.start(20);
  window->StartIsoBuild();
  window->WaitForBuild();
  EXPECT_FALSE(seen);
  EXPECT_EQ(power_offs, 0);
}

TEST_F(ToolsWindowTest, CountdownReachesZeroOnceAndClearDoesNothing) {
  // Never shown: Tick is called by hand ten times rather than waiting ten real seconds.
  ShutdownDialog dialog(window->session().ctx, window.get());
  EXPECT_EQ(dialog.LabelTime->text(), "Time remaining: 10");
  // Ten ticks take the label from 10 to 0; by then exactly one power-off was requested and the
  // timer has stopped.
  for (int second = 0; second < 10; ++second) dialog.Tick();
  EXPECT_EQ(dialog.LabelTime->text(), "Time remaining: 0");
  EXPECT_EQ(power_offs, 1);
  EXPECT_FALSE(dialog.ShutdownTimer->isActive());

  ShutdownDialog cleared(window->session().ctx, window.get());
  cleared.show();
  QTest::mouseClick(cleared.BtnClear, Qt::LeftButton);
  EXPECT_FALSE(cleared.isVisible());
  EXPECT_FALSE(cleared.ShutdownTimer->isActive());
  // Still 1 from the first dialog: Clear requested no power-off.
  EXPECT_EQ(power_offs, 1);
}

TEST_F(ToolsWindowTest, HashDialogComparesWithoutRegardToCase) {
  const std::string md5 = "9e107d9d372bb6826bd81d3542a419d6";
  HashCompareDialog dialog(window->session().ctx, "/iso/a.iso", md5, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
                           "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592", window.get());
  EXPECT_EQ(dialog.findChild<QLabel*>("Label_MD5")->text().toStdString(), "MD5 : " + md5);
  QTest::mouseClick(dialog.BtnOK, Qt::LeftButton);
  EXPECT_TRUE(ui.messages.empty());  // nothing typed: no message
  // The upper-cased digest still matches, so the comparison ignores case.
  dialog.Edit_MD5->setText(QString::fromStdString(md5).toUpper());
  QTest::mouseClick(dialog.BtnOK, Qt::LeftButton);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages.back().text, "The md5 is the same");
  // Only the first character differs, so the length is the same but the digest is not.
  dialog.Edit_MD5->setText(QString::fromStdString("8" + md5.substr(1)).toUpper());
  QTest::mouseClick(dialog.BtnOK, Qt::LeftButton);
  EXPECT_EQ(ui.messages.back().text, "The md5 is different");
  dialog.Edit_MD5->setText(QString::fromStdString(md5));
  dialog.Edit_SHA1->setText("00");
  QTest::mouseClick(dialog.BtnOK, Qt::LeftButton);
  // One message holds a line for each digest typed in; the empty SHA-256 field adds no line.
  EXPECT_EQ(ui.messages.back().text, "The md5 is the same\nThe sha1 is different");
}

TEST_F(ToolsWindowTest, DigestsThroughTheFileMenu) {
  for (const char* name : {"MenuFileISOIntegrity", "MenuFileCheckHash", "MenuFileCompHashText", "MenuFileCompHashFile",
                           "MenuTestISO", "MenuTestUSB", "MenuQEMUSetVHD", "searchBurn"}) {
    ASSERT_TRUE(window->Item(name)) << name;
    EXPECT_FALSE(window->Item(name)->property("velmoMissing").toBool()) << name;
  }
  // Sizes of 3000 and 3001 bytes make the two images differ, so every digest is reported
  // different.
  fs::path a = Image("a.iso", 3000), b = Image("b.iso", 3001);
  // The fake ui answers the two file choices in order: first a, then b.
  ui.choices = {a.string(), b.string()};
  window->Item("MenuFileCompHashFile")->trigger();
  window->WaitForImageTools();
  EXPECT_EQ(window->CurrentPage(), kTabREP);
  const QString report = window->ReportEdit()->toPlainText();
  EXPECT_TRUE(report.contains(QString::fromStdString(b.string())));
  EXPECT_TRUE(report.contains("SHA256: "));
  EXPECT_TRUE(report.contains("The md5 is different"));
  EXPECT_TRUE(report.contains("The sha256 is different"));
}

}  // namespace
}  // namespace velmo::gui
