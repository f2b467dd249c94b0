// MainWindow: the USB menu's commands on the chosen stick outside a build ("Format USB",
// "Fix bootsect corrupted", "Fix old quillon", "Disable quillon") and the blacklist
// dialog. The commands themselves are the core's (devices/target_commands.h).
//
// Formatting waits for the formatter and for the stick to come back, which takes from
// seconds to minutes; the repair runs the label, syslinux and partition tools. Both run
// on the worker thread that builds use, under the same window lock, so the window keeps
// drawing and answering while they work. They work on a copy of the device session:
// the window's own session (read by the selection and the drive fields meanwhile) is
// never touched from the worker, and the copy, with the drive as the command left it,
// takes its place at the end. The format can be cancelled (the Cancel button beside the
// bars, the close box) until the stick is written; the repair is a few quick writes and
// runs to its end.

#include <QApplication>
#include <QMetaObject>

#include "app/config.h"
#include "app/context.h"
#include "builder/persistence/persistence.h"
#include "builder/persistence/persistence_strings.h"
#include "devices/device_session.h"
#include "gui/dialogs/blacklist_dialog.h"
#include "gui/dialogs/persistence_dialog.h"
#include "gui/main_window/catalogue_page.h"
#include "gui/main_window/main_window.h"
#include "gui/window_ui.h"

namespace velmo::gui {

void MainWindow::RunDeviceCommand(DeviceCommand command, std::shared_ptr<FormatCancel> cancel) {
  if (lock_.locked || build_running_) return;
  device_result_.reset();
  format_cancel_ = std::move(cancel);
  // What a USB build locks: the build commands, the drive search and chooser, and the
  // USB menu's commands on the stick.
  lock_.Lock(true);
  build_running_ = true;
  ShowLock();
  ShowCancelButton();
  ShowPage(kTabREP);
  // The window's own cursor: the questions and messages of the command, shown over it,
  // keep the ordinary one.
  setCursor(Qt::BusyCursor);
  auto work = std::make_shared<DeviceSession>(*devices_);
  // Loading the stick's inventory touches the lists: the window does it at the end.
  work->load_inventory = nullptr;
  AppContext& ctx = session_->ctx;
  build_thread_ = std::thread([this, work, command = std::move(command), &ctx] {
    CommandResult result = command(ctx, *work);
    // A refused unit is not the choice any more: the drive box shows what a search
    // finds now, and the next command asks about that unit by its own name.
    if (result.outcome == CommandOutcome::Refused) work->SearchSticks(ctx);
    QMetaObject::invokeMethod(
        this, [this, work, result] { DeviceCommandEnded(work, result); }, Qt::QueuedConnection);
  });
}

void MainWindow::DeviceCommandEnded(const std::shared_ptr<DeviceSession>& work, const CommandResult& result) {
  if (build_thread_.joinable()) build_thread_.join();
  auto load_inventory = devices_->load_inventory;
  *devices_ = std::move(*work);
  devices_->load_inventory = load_inventory;
  device_result_ = result;
  unsetCursor();
  lock_.Unlock();
  build_running_ = false;
  format_cancel_.reset();
  ShowCancelButton();
  // The drive as the command left it: fields, gauge, caption, and what the stick holds.
  ShowDriveFields();
  MarkInstalled(devices_->Chosen());
  ShowLock();
}

void MainWindow::FormatStick() {
  // Cancel stops the format while the stick is still unwritten.
  auto cancel = std::make_shared<FormatCancel>();
  auto format = [cancel](AppContext& ctx, DeviceSession& session) {
    return velmo::FormatStick(ctx, session, cancel.get());
  };
  RunDeviceCommand(format, cancel);
}

void MainWindow::FixBootSector() {
  RunDeviceCommand([](AppContext& ctx, DeviceSession& session) {
    CommandResult result = velmo::FixBootSector(ctx, session);
    // The repair labels the volume VELMO: the drive fields show the label it has now.
    if (result.outcome == CommandOutcome::Done || result.outcome == CommandOutcome::Failed)
      session.RefreshDriveSpace(ctx);
    return result;
  });
}

void MainWindow::FixOldQuillon() {
  // The helper does not exist here: the command only says so, at once.
  if (lock_.locked || build_running_) return;
  ShowPage(kTabREP);
  device_result_ = velmo::FixOldQuillon(session_->ctx, *devices_);
}

void MainWindow::ToggleQuillon() {
  if (build_running_) {
    ShowMarks();
    return;
  }
  const bool checked = velmo::ToggleQuillon(session_->ctx, session_->config);
  ShowMarks();
  if (!checked) return;
  // Without quillon only one image of each kind boots: the later ones are unticked.
  CatalogueListView* view = sections_[kListWindows]->view();
  std::vector<std::pair<std::string, bool>> rows;
  std::vector<int> row_of;
  for (int row = 0; row < view->rowCount(); ++row) {
    if (const Software* entry = EntryOf(kListWindows, row)) {
      rows.emplace_back(entry->Derivata, view->IsChecked(row));
      row_of.push_back(row);
    }
  }
  for (std::size_t index : ThinWindowsSelection(rows)) {
    view->SetChecked(row_of[index], false);
    ItemChecked(kListWindows, row_of[index], false);
  }
}

void MainWindow::EditBlacklist() {
  if (build_running_) return;
  AppContext& ctx = session_->ctx;
  // The core searches again afterwards, also when the dialog failed.
  devices_->EditBlacklist(ctx, [this, &ctx] {
    BlacklistDialog dialog(ctx, devices_->system(), this);
    dialog.exec();
  });
  ShowDriveFields();
}

void MainWindow::ShowSetPersistence(Software& entry) {
  PersistenceDialog dialog(session_->ctx, entry, this);
  dialog.exec();
}

void MainWindow::MenuUSBFormatPersClick() {
  AppContext& ctx = session_->ctx;
  std::optional<std::string> file = ctx.ui->ChooseFile(rsloadpersistence.Text(), ctx.program_folder.string(), "");
  if (!file) return;
  std::string failure = FormatPersistenceFile(ctx, *file);
  if (failure.empty()) {
    ctx.log.WriteLog("Format " + *file + " complete!");
    ctx.ui->AddReport("Format " + *file + " complete!");
  } else {
    ctx.ui->Message(MessageKind::Warning, "", failure);
  }
}

}  // namespace velmo::gui
