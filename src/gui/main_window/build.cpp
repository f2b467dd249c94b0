// MainWindow: the build commands' window side. The checks, the questions, the lock's
// state, the report header and the build itself are the core's (BuildCore); the window
// clears its status area, shows the lock on its controls, runs BuildJob on a thread of
// its own and shows the notifications, each run on the window's thread while the build
// thread waits for it. The window's thread never does build work, so it stays
// responsive.

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "app/context.h"
#include "app/format.h"
#include "builder/build_strings.h"
#include "builder/media/build_media.h"
#include "devices/device_session.h"
#include "devices/device_strings.h"
#include "downloads/download_queue.h"
#include "gui/gui_strings.h"
#include "gui/main_window/main_window.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"
#include "shell/build_inputs.h"

namespace velmo::gui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// What the lock disables: for every build, and for a USB build as well.
const char* const kLockedItems[] = {"MenuISOCrea", "MenuUSBCrea"};
const char* const kLockedButtons[] = {"runDL", "searchUSB", "creaUSB", "creaISO"};
// For a USB build and the commands on the stick; the toggles that shape the drive list
// and the blacklist dialog are among them, as each searches again.
const char* const kLockedUsbItems[] = {"MenuUSBSearch",     "MenuUSBHideHD",     "MenuUSBNTFS",        "MenuBLEn",
                                       "MenuBLList",        "MenuUSBEstDir",     "MenuUSBFormat",      "MenuUSBRWiso",
                                       "MenuUSBUpdateMenu", "MenuUSBFixQuillon", "MenuUSBFixBootsect", "MenuTestUSB",
                                       "MenuTestUSBUEFI"};
// What needs a chosen stick: off from the start of a drive search until it finds one.
const char* const kDriveItems[] = {"MenuUSBCrea", "MenuUSBFormat", "MenuUSBUpdateMenu", "MenuUSBFixQuillon",
                                   "MenuUSBFixBootsect"};

}  // namespace

BuildCore RealBuildCore() {
  BuildCore core;
  core.usb = [](AppContext& ctx, const BuildRequest& request, WindowLock& lock) {
    return velmo::StartUsbBuild(ctx, request, lock);
  };
  core.iso = [](AppContext& ctx, const BuildRequest& request, WindowLock& lock) {
    return velmo::StartIsoBuild(ctx, request, lock);
  };
  core.execute = [](BuildJob& th, const BuildSetup& setup) { Execute(th, setup); };
  core.usb_done = &UsbBuildDone;
  core.iso_done = &IsoBuildDone;
  core.fat32_abort = &Fat32BuildAborted;
  return core;
}

void MainWindow::SetBuildCore(BuildCore core) {
  build_core_ = std::move(core);
  EnableBuildCommands();
  if (started_) LoadHint();
}

void MainWindow::EnableBuildCommands() {
  const bool available = build_core_.available();
  for (const char* name : {"MenuUSBCrea", "MenuISOCrea"})
    if (QAction* item = Item(name)) {
      item->setProperty("velmoMissing", !available);
      item->setToolTip(available ? QString() : Q(rsnotbuilt.Text()));
    }
  for (const char* name : {"creaUSB", "creaISO"})
    if (auto* button = buttons_.value(name)) button->setProperty("velmoMissing", !available);
  ShowLock();
}

void MainWindow::ShowLock() {
  const bool locked = lock_.locked;
  auto set_item = [this](const char* name, bool enabled) {
    QAction* item = Item(name);
    if (item) item->setEnabled(enabled && !item->property("velmoMissing").toBool());
  };
  auto set_button = [this](const char* name, bool enabled) {
    auto* button = buttons_.value(name);
    if (button) button->setEnabled(enabled && !button->property("velmoMissing").toBool());
  };
  for (const char* name : kLockedItems) set_item(name, !locked);
  for (const char* name : kLockedUsbItems) set_item(name, lock_.UsbCommandsEnabled());
  for (const char* name : kLockedButtons) set_button(name, !locked);
  // "Start download" also needs something in the queue.
  if (downloads_) set_button("runDL", !locked && downloads_->Buttons.runDL);
  set_button("ImageTestUSB", lock_.UsbCommandsEnabled());
  if (!devices_->usb_commands_enabled)
    for (const char* name : kDriveItems)
      if (QAction* item = Item(name)) item->setEnabled(false);
  usb_combo_->setEnabled(!locked);
  if (help_menu_) help_menu_->setEnabled(!locked);
  if (usb_menu_) usb_menu_->setEnabled(lock_.usb_menu_enabled);
}

BuildRequest MainWindow::RequestForBuild() {
  BuildRequest request = BuildRequestFor(*session_);
  request.combo_text = usb_combo_->currentText().toStdString();
  request.target_sectors = devices_->TargetTotalSectors;
  request.choose_save_file = [this](const std::string& title, const std::string& start, const std::string& filter) {
    return ui_->ChooseSaveFile(title, start, filter);
  };
  return request;
}

void MainWindow::StartUsbBuild() {
  if (lock_.locked || !build_core_.available()) return;
  ResetStatusArea();
  status_base_.clear();
  BuildRequest request = RequestForBuild();
  // The chosen volume, when it is mounted; without one the command tells the person.
  std::unique_ptr<TargetVolume> volume = OpenChosenVolume();
  request.volume = volume.get();
  if (!volume) request.combo_text = kNoDriveItem;
  std::unique_ptr<BuildJob> th;
  {
    // The checks before the build (space, the self-test on the target) take a moment.
    BusyCursor busy;
    th = build_core_.usb(session_->ctx, request, lock_);
  }
  ShowLock();
  if (!th) return;
  RunBuild(std::move(th), std::move(volume));
}

void MainWindow::StartIsoBuild() {
  if (lock_.locked || !build_core_.available()) return;
  ResetStatusArea();
  status_base_.clear();
  std::unique_ptr<BuildJob> th;
  {
    BusyCursor busy;
    th = build_core_.iso(session_->ctx, RequestForBuild(), lock_);
  }
  ShowLock();
  if (!th) return;
  RunBuild(std::move(th), nullptr);
}

void MainWindow::RunBuild(std::unique_ptr<BuildJob> th, std::unique_ptr<TargetVolume> volume) {
  build_running_ = true;
  if (!lock_.locked) lock_.Lock(th->IsUsbBuild());
  ShowLock();
  ShowPage(kTabREP);
  setWindowTitle("0% " + saved_caption_);
  build_ = std::move(th);
  build_volume_ = std::move(volume);
  cancel_build_->setEnabled(true);
  cancel_build_->setVisible(true);
  BindBuildNotifications(*build_);
  BuildJob* running = build_.get();
  const BuildSetup setup = BuildSetupFor(*session_, build_volume_.get());
  auto execute = build_core_.execute;
  build_thread_ = std::thread([this, running, setup, execute] {
    execute(*running, setup);
    // The thread has ended: the window joins it on its own thread.
    QMetaObject::invokeMethod(
        this, [this] { BuildEnded(); }, Qt::QueuedConnection);
  });
}

void MainWindow::BuildEnded() {
  if (build_thread_.joinable()) build_thread_.join();
  build_.reset();
  uninstall_.reset();
  build_volume_.reset();
  build_running_ = false;
  cancel_build_->setVisible(false);
  ShowCancelButton();
  // A thread that ended without its end notification leaves no lock behind.
  if (lock_.locked) {
    lock_.Unlock();
    setWindowTitle(saved_caption_);
  }
  ShowLock();
}

void MainWindow::CancelBuildClick() {
  if (build_) {
    build_->Cancel();
  } else if (uninstall_) {
    uninstall_->Cancel();
  } else if (format_cancel_) {
    format_cancel_->requested = true;
  } else if (DownloadsRunning()) {
    // The queue stops them at once; the button goes with the last one.
    downloads_->CancelDownloads();
    ShowCancelButton();
    return;
  } else {
    return;
  }
  cancel_build_->setEnabled(false);
  status_bar_->setPanel(kPanelActivity, Q(rscancelled.Text() + " ..."));
}

bool MainWindow::CancelRunningBuild() {
  if (!build_running_) return true;
  if (!build_ && !uninstall_ && !format_cancel_) {
    // The repair: a few quick writes that are not stopped halfway.
    session_->ctx.ui->Message(MessageKind::Warning, kProgramTitle, rsbuildrunning.Text());
    return false;
  }
  const std::string question = build_       ? rscancelbuildq.Text()
                               : uninstall_ ? rscanceluninstallq.Text()
                                            : rscancelformatq.Text();
  if (!session_->ctx.ui->Question(kProgramTitle, question)) return false;
  // The work may have ended while the question was up: then there is nothing to stop.
  if (build_running_ && (build_ || uninstall_ || format_cancel_)) CancelBuildClick();
  WaitForBuild();
  return true;
}

void MainWindow::ShowCancelButton() {
  const bool shown = build_ || uninstall_ || format_cancel_ || DownloadsRunning();
  // Shown anew, it can be pressed; pressed once, it stays off until its work has ended.
  if (shown && cancel_build_->isHidden()) cancel_build_->setEnabled(true);
  cancel_build_->setVisible(shown);
}

void MainWindow::WaitForBuild() {
  while (build_running_) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void MainWindow::BindBuildNotifications(BuildJob& th) {
  // Each handler runs on the window's thread; the build thread waits for it.
  auto on_window = [this](std::function<void(const BuildJob&)> handler) {
    return [this, handler](const BuildJob& t) { ui_->OnWindowThread([&] { handler(t); }); };
  };
  BuildNotifications& n = th.notify;
  n.OnStatus = on_window([this](const BuildJob& t) {
    status_base_ = Q(t.progress.StatusText);
    status_label_->setText(status_base_);
    status_label_->repaint();
  });
  n.OnPanel =
      on_window([this](const BuildJob& t) { status_bar_->setPanel(t.progress.StatusPanel, Q(t.progress.StatusText)); });
  n.OnReport = on_window([this](const BuildJob& t) { ui_->AddReport(t.progress.StatusText); });
  n.OnBar1Position = on_window([this](const BuildJob& t) { bar1_->setPosition64(t.progress.ProgressValue); });
  n.OnBar1Max = on_window([this](const BuildJob& t) { bar1_->setMaximum64(t.progress.ProgressValue); });
  n.OnBar2Position = on_window([this](const BuildJob& t) {
    bar2_->setPosition64(t.progress.ProgressValue);
    setWindowTitle(QString::number(bar2_->percent()) + "% " + saved_caption_);
    build_written_ = t.progress.WrittenBytes;
    build_remaining_ = t.progress.TotalBytes - t.BuildBytesShown();
    build_rate_.Add(TransferRate::Clock::now(), build_written_);
  });
  n.OnBar2Max = on_window([this](const BuildJob& t) { bar2_->setMaximum64(t.progress.ProgressValue); });
  n.OnUsbDone = on_window([this](const BuildJob& t) { BuildDone(t, build_core_.usb_done); });
  n.OnIsoDone = on_window([this](const BuildJob& t) { BuildDone(t, build_core_.iso_done); });
  n.OnFat32Abort = on_window([this](const BuildJob& t) { BuildDone(t, build_core_.fat32_abort); });
  n.OnSpaceUsed = on_window([this](const BuildJob& t) { SpaceUsed(t.progress.ProgressValue); });
  n.OnTimerStart = on_window([this](const BuildJob&) {
    start_time_ms_ = QDateTime::currentMSecsSinceEpoch();
    animation_.Reset();
    build_rate_.Reset();
    build_written_ = build_remaining_ = 0;
    timer1_->start(200);
  });
  n.OnTimerStop = on_window([this](const BuildJob& t) {
    timer1_->stop();
    bar2_->setBarText("");
    QPalette palette = status_label_->palette();
    // A cancel is no failure: the label keeps its own colour.
    palette.setColor(QPalette::WindowText, FromTColor(t.outcome.Succeeded        ? kBuildSucceeded
                                                      : t.outcome.EndedCancelled ? kStatusColour
                                                                                 : kBuildFailed));
    status_label_->setPalette(palette);
    status_label_->setText(status_base_);
    status_bar_->setPanel(kPanelActivity, "");
  });
}

void MainWindow::BuildDone(const BuildJob& th, const BuildCore::EndHandler& handler) {
  AppContext& ctx = session_->ctx;
  setWindowTitle(saved_caption_);
  // The drive data first, so that the end messages come over a window that is current.
  if (th.IsUsbBuild() || th.outcome.AbortedFat32) {
    devices_->RefreshDriveSpace(ctx);
    ShowDriveFields();
  }
  handler(ctx, th, lock_);
  // The person who cancelled is at the computer: no countdown to power it off.
  if (!th.outcome.AbortedFat32 && !th.outcome.EndedCancelled) ShutdownAfterBuild(th.IsUsbBuild());
  // The image bar is back at zero: a "0%" under a finished build reads as a failure.
  if (bar1_->position64() == 0) bar1_->setTextVisible(false);
  ShowLock();
}

void MainWindow::ShowBuildRate() {
  if (!build_) return;
  // A tick without a notification since the last one is time with nothing written: the
  // speed falls while a step writes nothing.
  build_rate_.Add(TransferRate::Clock::now(), build_written_);
  bar2_->setBarText(Q(BuildBarText(build_rate_.BytesPerSecond(), build_rate_.SecondsLeft(build_remaining_))));
}

void MainWindow::SpaceUsed(std::int64_t bytes) {
  devices_->UsbUsedBytes += bytes;
  const std::int64_t total = devices_->UsbTotalBytes;
  usb_space_->setMaximum64((total + 500) / 1000);
  if (devices_->UsbUsedBytes >= 1048576) {
    usb_space_->setPosition64((devices_->UsbUsedBytes + 500) / 1000);
    usb_space_->setBarText(Q(FormatSize(devices_->UsbUsedBytes) + "/" + FormatSize(total)));
  } else {
    usb_space_->setPosition64(0);
    usb_space_->setBarText(Q("0/" + FormatSize(total)));
  }
}

}  // namespace velmo::gui
