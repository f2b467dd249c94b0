// MainWindow: the commands on the chosen stick besides the build: "Update menu" and the
// uninstall of one image (UninstallJob, on the same worker thread slot as a build and
// under the same window lock).

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "app/context.h"
#include "builder/build_strings.h"
#include "builder/media/uninstall.h"
#include "builder/stick/stick_journal.h"
#include "devices/device_session.h"
#include "devices/device_strings.h"
#include "gui/main_window/main_window.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"
#include "shell/build_inputs.h"

namespace velmo::gui {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

std::unique_ptr<TargetVolume> MainWindow::OpenChosenVolume() {
  const USB_info* chosen = devices_->Chosen();
  if (!chosen || !chosen->Mounted()) return nullptr;
  auto volume = OpenFolderVolume(chosen->MountPoint, chosen);
  if (!volume->LockForWriting()) {
    ui_->Message(MessageKind::Error, kProgramTitle,
                 FormatRs(rsstickbusy, "%s", {volume->error()},
                          "Another VELMO is writing this stick: " + volume->error(), &session_->ctx.log));
    return nullptr;
  }
  if (!volume->Load()) return nullptr;
  // A build that was killed or cut off by a pulled stick is put in order first.
  Recovery recovery = RecoverStickOf(*session_, *volume);
  if (recovery.kind != RecoveryKind::Nothing) ui_->AddReport(recovery.message);
  if (recovery.kind == RecoveryKind::Failed) return nullptr;
  return volume;
}

void MainWindow::MenuUSBUpdateMenuClick() {
  if (lock_.locked) return;
  auto volume = OpenChosenVolume();
  if (!volume) {
    ui_->Message(MessageKind::Information, "Info", rsnousb.Text());
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  UpdateMenuCommand(session_->ctx, BuildSetupFor(*session_, volume.get()), session_->config.marks.MenuUSBEFI, lock_);
  QApplication::restoreOverrideCursor();
  ShowLock();
}

void MainWindow::UninstallEntry(int list, int row) {
  Software* entry = EntryOf(list, row);
  if (!entry || lock_.locked || build_running_) return;
  auto volume = OpenChosenVolume();
  // The core asks first, and says so itself when there is no stick.
  auto worker = StartUninstall(session_->ctx, *entry, volume.get());
  if (!worker) return;
  worker->TargetSectors = devices_->TargetTotalSectors;
  lock_.Lock(true);
  build_running_ = true;
  ShowLock();
  ShowPage(kTabREP);
  auto on_window = [this](std::function<void(const UninstallJob&)> handler) {
    return [this, handler](const UninstallJob& t) { ui_->OnWindowThread([&] { handler(t); }); };
  };
  auto& n = worker->notify;
  n.OnStatus = on_window([this](const UninstallJob& t) { status_label_->setText(Q(t.StatusText)); });
  n.OnReport = on_window([this](const UninstallJob& t) { ui_->AddReport(t.StatusText); });
  n.OnBar1Position = on_window([this](const UninstallJob& t) { bar1_->setPosition64(t.ProgressValue); });
  n.OnBar1Max = on_window([this](const UninstallJob& t) { bar1_->setMaximum64(t.ProgressValue); });
  n.OnBar2Position = on_window([this](const UninstallJob& t) { bar2_->setPosition64(t.ProgressValue); });
  n.OnBar2Max = on_window([this](const UninstallJob& t) { bar2_->setMaximum64(t.ProgressValue); });
  TargetVolume* target = volume.get();
  n.OnMenus = on_window([this, target](const UninstallJob&) {
    UpdateMenuCommand(session_->ctx, BuildSetupFor(*session_, target), session_->config.marks.MenuUSBEFI, lock_);
  });
  n.OnDone = on_window([this](const UninstallJob&) {
    lock_.Unlock();
    // What the stick holds now: its space and its installed marks.
    devices_->RefreshDriveSpace(session_->ctx);
    ShowDriveFields();
    MarkInstalled(devices_->Chosen());
    ShowLock();
  });
  uninstall_ = std::move(worker);
  build_volume_ = std::move(volume);
  cancel_build_->setEnabled(true);
  cancel_build_->setVisible(true);
  UninstallJob* running = uninstall_.get();
  build_thread_ = std::thread([this, running] {
    running->Execute();
    QMetaObject::invokeMethod(
        this, [this] { BuildEnded(); }, Qt::QueuedConnection);
  });
}

}  // namespace velmo::gui
