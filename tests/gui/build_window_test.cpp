// The build commands' window side with a stand-in build core: the lock, the bars, the
// caption's percentage, the end handler, and a window thread that keeps running its
// events while the build thread works.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "builder/build_job.h"
#include "builder/build_strings.h"
#include "builder/media/build_commands.h"
#include "gui/widgets.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

struct BuildWindowTest : WindowTest {
  std::atomic<bool> release{false};  // the stand-in build waits for it
  std::atomic<int> steps{0};

  void TearDown() override {
    release = true;  // a failed check must not leave the build waiting
    WindowTest::TearDown();
  }

  // The program's own end handlers over a stand-in build: commands that lock the window
  // as the real ones do, and a thread body that reports and then waits for the test.
  BuildCore Core() {
    BuildCore core = RealBuildCore();
    core.usb = [](AppContext& ctx, const BuildRequest&, WindowLock& lock) {
      lock.Lock(true);
      lock.usb_menu_enabled = false;
      auto th = std::make_unique<BuildJob>(ctx);
      th->options.Mode = "USB";
      th->options.Direct = false;
      return th;
    };
    core.iso = [](AppContext& ctx, const BuildRequest&, WindowLock& lock) {
      lock.Lock(false);
      auto th = std::make_unique<BuildJob>(ctx);
      th->options.Mode = "ISO";
      th->options.IsoFile = ctx.program_folder / "missing.iso";
      return th;
    };
    core.execute = [this](BuildJob& th, const BuildSetup&) {
      th.Raise(th.notify.OnTimerStart);
      th.NotifyBar2Max(200);
      th.NotifyStatus(" ...Extracting");
      for (int i = 1; i <= 4; ++i) {
        th.NotifyBar2Position(i * 25);
        th.NotifyReport("step " + std::to_string(i));
        ++steps;
      }
      // Hold the build here until the test has looked at the window.
      while (!release && !th.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (th.Cancelled()) {
        // As the real build ends on Cancel: failed, named, the target put back.
        th.FailBuild("stopped");
        th.outcome.EndedCancelled = true;
        th.NotifyReport("Cancelled");
        th.Raise(th.notify.OnTimerStop);
        th.Raise(th.IsUsbBuild() ? th.notify.OnUsbDone : th.notify.OnIsoDone);
        return;
      }
      th.outcome.MediumDone = th.outcome.Succeeded = true;
      th.Raise(th.notify.OnTimerStop);
      th.Raise(th.IsUsbBuild() ? th.notify.OnUsbDone : th.notify.OnIsoDone);
    };
    return core;
  }

  PictureButton* Button(const char* name) { return window->findChild<PictureButton*>(name); }

  // Runs the window's events until `done` or five seconds.
  template <typename F>
  bool Until(F done) {
    return QTest::qWaitFor(done, 5000);
  }
};

TEST_F(BuildWindowTest, WithoutABuildCoreTheCommandsAreOff) {
  window->SetBuildCore({});
  EXPECT_FALSE(Button("creaUSB")->isEnabled());
  EXPECT_FALSE(window->Item("MenuISOCrea")->isEnabled());
  EXPECT_FALSE(window->Item("MenuUSBCrea")->toolTip().isEmpty());
  window->StartUsbBuild();
  EXPECT_FALSE(window->BuildRunning());
}

TEST_F(BuildWindowTest, UsbBuildWithoutADriveSaysSo) {
  // The program's own command: no volume is chosen, so it stops at its first check. The
  // menu item waits for a stick; the button is there to say so.
  EXPECT_FALSE(window->Item("MenuUSBCrea")->isEnabled());
  ASSERT_TRUE(Button("creaUSB")->isEnabled());
  window->StartUsbBuild();
  EXPECT_FALSE(window->BuildRunning());
  EXPECT_TRUE(ui.Showed("No USB ready!"));
  EXPECT_FALSE(window->Lock().locked);
  EXPECT_TRUE(Button("creaUSB")->isEnabled());
}

TEST_F(BuildWindowTest, UsbBuildLocksTheWindowAndKeepsItResponsive) {
  window->SetBuildCore(Core());
  ASSERT_TRUE(Button("creaUSB")->isEnabled());
  // A timer on the window's thread keeps firing only if that thread is free.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);

  window->StartUsbBuild();  // returns at once: the build is on its own thread
  ASSERT_TRUE(window->BuildRunning());
  EXPECT_FALSE(Button("creaUSB")->isEnabled());
  EXPECT_FALSE(window->Item("MenuISOCrea")->isEnabled());
  EXPECT_FALSE(window->Item("MenuUSBSearch")->isEnabled());
  EXPECT_FALSE(window->USBCombo()->isEnabled());
  EXPECT_EQ(window->CurrentPage(), kTabREP);

  ASSERT_TRUE(Until([&] { return steps == 4 && ticks > 3; })) << steps << " steps, " << ticks << " ticks";
  EXPECT_EQ(window->ProgressBar(2)->percent(), 50);
  EXPECT_TRUE(window->windowTitle().startsWith("50% "));
  EXPECT_TRUE(window->StatusLabel()->text().startsWith(" ...Extracting"));
  EXPECT_TRUE(window->ReportEdit()->toPlainText().contains("step 4"));
  // A tick during the build does not hold: the lists stay as the build was given them.
  ClickCheck(kListUtility, RowNamed(kListUtility, "iPXE Network Boot"));
  EXPECT_FALSE(View(kListUtility)->IsChecked(RowNamed(kListUtility, "iPXE Network Boot")));
  EXPECT_TRUE(window->session().selection.SelectedList.empty());

  release = true;
  window->WaitForBuild();
  EXPECT_FALSE(window->BuildRunning());
  EXPECT_TRUE(Button("creaUSB")->isEnabled());
  EXPECT_TRUE(window->Item("MenuUSBSearch")->isEnabled());
  EXPECT_TRUE(window->USBCombo()->isEnabled());
  EXPECT_FALSE(window->windowTitle().contains('%'));
  EXPECT_EQ(window->StatusBar1()->panel(kPanelActivity), " ...USB Built");
  EXPECT_TRUE(window->ReportEdit()->toPlainText().contains("repeat copy"));
  EXPECT_TRUE(ui.Showed("USB Built!"));
  EXPECT_EQ(window->StatusLabel()->palette().color(QPalette::WindowText), FromTColor(kBuildSucceeded));
}

TEST_F(BuildWindowTest, IsoBuildWithoutItsImageReportsTheError) {
  window->SetBuildCore(Core());
  release = true;
  window->StartIsoBuild();
  window->WaitForBuild();
  EXPECT_TRUE(window->ReportEdit()->toPlainText().contains("Error building ISO"));
  EXPECT_TRUE(window->Item("MenuISOCrea")->isEnabled());
}

// The close box and Exit during a build ask whether to cancel it: No leaves the build
// running and the window open; Yes cancels it, waits for its end and leaves.
TEST_F(BuildWindowTest, ExitDuringABuildAsksToCancelIt) {
  window->SetBuildCore(Core());
  window->StartIsoBuild();
  ASSERT_TRUE(window->BuildRunning());
  ui.answers = {false};
  EXPECT_FALSE(window->close());
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].text, rscancelbuildq.Text());
  EXPECT_TRUE(window->BuildRunning());
  EXPECT_FALSE(quit_code);

  ui.answers = {true};
  window->closeAllClick();
  EXPECT_EQ(ui.questions.size(), 2u);
  EXPECT_FALSE(window->BuildRunning());  // waited for: the build ended cancelled
  EXPECT_TRUE(window->ReportEdit()->toPlainText().contains("Cancelled"));
  EXPECT_EQ(quit_code, 0);
}

// The Cancel button beside the bars: there only while a build runs; pressed, the build
// stops (its target put back by the build) and the window is unlocked.
TEST_F(BuildWindowTest, CancelButtonEndsARunningBuild) {
  window->SetBuildCore(Core());
  QPushButton* cancel = window->CancelButton();
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->isHidden());
  window->StartUsbBuild();
  ASSERT_TRUE(window->BuildRunning());
  EXPECT_FALSE(cancel->isHidden());
  ASSERT_TRUE(Until([&] { return steps == 4; }));
  // Bar 2 is held below full while the build has not ended.
  EXPECT_LT(window->ProgressBar(2)->percent(), 100);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_FALSE(cancel->isEnabled());
  ASSERT_TRUE(Until([&] { return !window->BuildRunning(); }));
  EXPECT_TRUE(cancel->isHidden());
  EXPECT_FALSE(window->Lock().locked);
  EXPECT_TRUE(Button("creaUSB")->isEnabled());
  EXPECT_TRUE(window->ReportEdit()->toPlainText().contains("Cancelled"));
  EXPECT_FALSE(ui.Showed("USB Built!"));
}

}  // namespace
}  // namespace velmo::gui
