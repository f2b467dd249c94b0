// TFormMain: the build commands' window side. The checks, the questions and the build
// itself are the core's (BuildCore); the window clears its status area, locks the
// commands that could start another build or change the target, runs CreateTh on its
// own thread and shows its notifications, each run on the window's thread while the
// build thread waits for it. The window's thread never does build work, so it stays
// responsive.

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <fstream>

#include "app/context.h"
#include "app/format.h"
#include "builder/build_strings.h"
#include "builder/create_th.h"
#include "devices/device_session.h"
#include "gui/form_main.h"
#include "gui/gui_strings.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"

namespace velmo::gui {

namespace {

// Converts the core's std::string text for Qt widgets.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// What the lock disables: for every build, and for a USB build as well.
const char* const kLockedItems[] = {"MenuISOCrea", "MenuUSBCrea"};
// Object names looked up in buttons_; a name with no button gives null and is skipped.
const char* const kLockedButtons[] = {"runDL", "searchUSB", "creaUSB", "creaISO"};
// Locked only for a USB build, on top of the items locked for every build.
const char* const kLockedUsbItems[] = {"MenuUSBSearch",     "MenuUSBHideHD",      "MenuUSBEstDir",
                                       "MenuUSBFormat",     "MenuUSBRWiso",       "MenuUSBUpdateMenu",
                                       "MenuUSBFixQuillon", "MenuUSBFixBootsect", "MenuTestUSB"};

}  // namespace

// Replacing the core re-evaluates which build commands are available; LoadHint runs only once
// start-up has finished.
void TFormMain::SetBuildCore(BuildCore core) {
  build_core_ = std::move(core);
  EnableBuildCommands();
  if (started_) LoadHint();
}

void TFormMain::EnableBuildCommands() {
  const bool available = build_core_.available();
  const QString missing = Q(rsnotbuilt.Text());
  for (const char* name : {"MenuUSBCrea", "MenuISOCrea"}) {
    if (QAction* item = Item(name)) {
      item->setEnabled(available && !build_running_);
      // velmoMissing marks a command as disabled for lack of a build core, so LockForBuild leaves
      // it disabled when it unlocks.
      item->setProperty("velmoMissing", !available);
      item->setToolTip(available ? QString() : missing);
    }
  }
  for (const char* name : {"creaUSB", "creaISO"}) {
    if (auto* button = buttons_.value(name)) {
      button->setEnabled(available && !build_running_);
      button->setProperty("velmoMissing", !available);
    }
  }
}

void TFormMain::LockForBuild(bool usb, bool locked) {
  auto set_item = [this, locked](const char* name) {
    QAction* item = Item(name);
    // Example: with no core, velmoMissing is true and the item is skipped; otherwise unlocking
    // enables it again.
    if (item && !item->property("velmoMissing").toBool()) item->setEnabled(!locked);
  };
  for (const char* name : kLockedItems) set_item(name);
  if (usb)
    for (const char* name : kLockedUsbItems) set_item(name);
  for (const char* name : kLockedButtons)
    if (auto* button = buttons_.value(name); button && !button->property("velmoMissing").toBool())
      button->setEnabled(!locked);
  if (usb)
    if (auto* button = buttons_.value("ImageTestUSB"); button && !button->property("velmoMissing").toBool())
      button->setEnabled(!locked);
  // usb_combo_ is dereferenced without a check, so it must exist before any build; help_menu_ may
  // be null.
  usb_combo_->setEnabled(!locked);
  if (help_menu_) help_menu_->setEnabled(!locked);
}

void TFormMain::creaUSBClick() {
  if (build_running_ || !build_core_.available()) return;
  // Cleared before prepare, so anything prepare reports lands in an empty area. A null result
  // means no build, and nothing has been locked yet.
  ResetStatusArea();
  auto th = build_core_.prepare_usb(*session_, *devices_);
  if (!th) return;
  RunBuild(std::move(th), true);
}

void TFormMain::creaISOClick() {
  if (build_running_ || !build_core_.available()) return;
  ResetStatusArea();
  auto th = build_core_.prepare_iso(*session_);
  if (!th) return;
  RunBuild(std::move(th), false);
}

void TFormMain::RunBuild(std::unique_ptr<CreateTh> th, bool usb) {
  build_running_ = true;
  build_usb_ = usb;
  // The flags and the locks are set before the thread starts, so no second build can begin in the
  // meantime.
  LockForBuild(usb, true);
  if (usb && usb_menu_) usb_menu_->setEnabled(false);
  ShowPage(kTabREP);
  setWindowTitle("0% " + saved_caption_);
  build_ = std::move(th);
  // Bound before the thread starts, so no notification can fire before a handler is set.
  BindBuildNotifications(*build_);
  // The thread gets a raw pointer; build_ keeps ownership until BuildEnded has joined the thread.
  CreateTh* running = build_.get();
  // The executor is copied, so the thread never reads build_core_, which SetBuildCore may replace.
  auto execute = build_core_.execute;
  build_thread_ = std::thread([this, running, execute] {
    execute(*running);
    // The thread has ended: the window joins it on its own thread.
    QMetaObject::invokeMethod(
        this, [this] { BuildEnded(); }, Qt::QueuedConnection);
  });
}

void TFormMain::BuildEnded() {
  // Joined before the reset, because the CreateTh must outlive the thread that uses it.
  if (build_thread_.joinable()) build_thread_.join();
  build_.reset();
  build_running_ = false;
  EnableBuildCommands();
}

// Pumps events with at most 50 ms of waiting each pass; the queued BuildEnded and the
// notifications need this thread, so blocking here would never let build_running_ turn false.
void TFormMain::WaitForBuild() {
  while (build_running_) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void TFormMain::BindBuildNotifications(CreateTh& th) {
  // Each handler runs on the window's thread; the build thread waits for it.
  auto on_window = [this](std::function<void(const CreateTh&)> handler) {
    // Capturing t by reference relies on OnWindowThread returning only after the handler has run.
    return [this, handler](const CreateTh& t) { ui_->OnWindowThread([&] { handler(t); }); };
  };
  CreateThNotifications& n = th.notify;
  n.OnStatus = on_window([this](const CreateTh& t) {
    status_base_ = Q(t.StatusText);
    status_label_->setText(status_base_);
    // repaint draws at once instead of waiting for the next event-loop pass.
    status_label_->repaint();
  });
  n.OnPanel = on_window([this](const CreateTh& t) { status_bar_->setPanel(t.StatusPanel, Q(t.StatusText)); });
  n.OnReport = on_window([this](const CreateTh& t) { ui_->AddReport(t.StatusText); });
  n.OnBar1Position = on_window([this](const CreateTh& t) { bar1_->setPosition64(t.ProgressValue); });
  n.OnBar1Max = on_window([this](const CreateTh& t) { bar1_->setMaximum64(t.ProgressValue); });
  n.OnBar2Position = on_window([this](const CreateTh& t) {
    bar2_->setPosition64(t.ProgressValue);
    // The title percentage follows the second bar only.
    setWindowTitle(QString::number(bar2_->percent()) + "% " + saved_caption_);
  });
  n.OnBar2Max = on_window([this](const CreateTh& t) { bar2_->setMaximum64(t.ProgressValue); });
  n.OnUsbDone = on_window([this](const CreateTh& t) { UsbDone(t); });
  n.OnIsoDone = on_window([this](const CreateTh& t) { IsoDone(t); });
  n.OnFat32Abort = on_window([this](const CreateTh& t) { Fat32Abort(t); });
  n.OnSpaceUsed = on_window([this](const CreateTh& t) { SpaceUsed(t.ProgressValue); });
  n.OnTimerStart = on_window([this](const CreateTh&) {
    start_time_ms_ = QDateTime::currentMSecsSinceEpoch();
    animation_.Reset();
    // Restarts the elapsed time and the animation, then ticks every 200 ms until OnTimerStop.
    timer1_->start(200);
  });
  n.OnTimerStop = on_window([this](const CreateTh& t) {
    timer1_->stop();
    QPalette palette = status_label_->palette();
    // The final status colour shows whether the build succeeded.
    palette.setColor(QPalette::WindowText, FromTColor(t.Succeeded ? kBuildSucceeded : kBuildFailed));
    status_label_->setPalette(palette);
    status_label_->setText(status_base_);
    status_bar_->setPanel(kPanelActivity, "");
  });
}

void TFormMain::UsbDone(const CreateTh& th) {
  AppContext& ctx = session_->ctx;
  if (usb_menu_) usb_menu_->setEnabled(true);
  LockForBuild(true, false);
  setWindowTitle(saved_caption_);
  status_bar_->setPanel(kPanelActivity, Q(rsusbbuilt.Text()));
  // The repeat-copy advice is reported only when the build was not direct.
  if (!th.Direct) {
    ui_->AddReport("");
    ui_->AddReport(rsrepeatcopy.Text());
  }
  devices_->RefreshDriveSpace(ctx);
  ShowDriveFields();
  const std::filesystem::path contiguous = ctx.program_folder / "CheckContiguous.txt";
  if (std::filesystem::exists(contiguous)) {
    std::ifstream in(contiguous);
    std::string lines;
    // Each line of the file is prefixed with "\n\r" before it goes into the warning text.
    for (std::string line; std::getline(in, line);) lines += "\n\r" + line;
    in.close();
    ui_->Message(MessageKind::Warning, rsattention.Text(), rscheckcontig.Text() + "\r\n" + lines);
    ui_->AddReport(rsattention.Text());
    std::error_code ec;
    // Removed after the warning has been shown, so the same warning is not shown after the next
    // build; the error_code keeps a failed delete from throwing.
    std::filesystem::remove(contiguous, ec);
  }
  ui_->Message(MessageKind::Information, kProgramTitle, rsusbbuiltbox.Text());
}

void TFormMain::IsoDone(const CreateTh& th) {
  LockForBuild(false, false);
  setWindowTitle(saved_caption_);
  std::error_code ec;
  // An error while checking counts as not existing, so the failure report is shown.
  if (std::filesystem::exists(th.IsoFile, ec)) {
    status_bar_->setPanel(kPanelActivity, Q(rsisobuilt.Text()));
    ui_->AddReport(rsisobuiltreport.Text());
    ui_->AddReport("");
    ui_->AddReport(th.IsoFile.string());
  } else {
    ui_->AddReport(rserrorbuildingiso.Text());
  }
}

void TFormMain::Fat32Abort(const CreateTh&) {
  AppContext& ctx = session_->ctx;
  // Unlocks with build_usb_, so a USB build also gets its USB-only commands back.
  LockForBuild(build_usb_, false);
  setWindowTitle(saved_caption_);
  devices_->RefreshDriveSpace(ctx);
  ShowDriveFields();
  status_bar_->setPanel(kPanelActivity, Q(rsfat32panel.Text()));
  ui_->AddReport("");
  ui_->AddReport(rsfat32report.Text());
  ctx.log.WriteCriticalLog("Error during extraction of file with size greater than 4GB to fs FAT32.");
}

// The bytes accumulate across calls into the device's used count.
void TFormMain::SpaceUsed(std::int64_t bytes) {
  devices_->UsbUsedBytes += bytes;
  const std::int64_t total = devices_->UsbTotalBytes;
  // Both values are scaled to thousands of bytes, with rounding. Example: 2,500,499 used bytes
  // give (2,500,499+500)/1000 = 2500.
  usb_space_->setMaximum64((total + 500) / 1000);
  // Below 1,048,576 used bytes, the bar shows zero and a used size of "0".
  if (devices_->UsbUsedBytes >= 1048576) {
    usb_space_->setPosition64((devices_->UsbUsedBytes + 500) / 1000);
    usb_space_->setBarText(Q(FormatSize(devices_->UsbUsedBytes) + "/" + FormatSize(total)));
  } else {
    usb_space_->setPosition64(0);
    usb_space_->setBarText(Q("0/" + FormatSize(total)));
  }
}

}  // namespace velmo::gui
