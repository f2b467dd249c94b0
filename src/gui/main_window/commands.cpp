// MainWindow: the commands behind the menu items and the small buttons: settings
// toggles, the settings dialogs, folders, links, the information window, the tool
// checks, and the target drive (search, chooser, drive fields, installed marks).

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

#include "app/config.h"
#include "app/context.h"
#include "app/delete_temp.h"
#include "app/elementary_check.h"
#include "builder/stick/stick_journal.h"
#include "catalogue/service_links.h"
#include "devices/device_session.h"
#include "downloads/download_queue.h"
#include "gui/dialogs/general_dialogs.h"
#include "gui/gui_strings.h"
#include "gui/main_window/catalogue_page.h"
#include "gui/main_window/main_window.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"
#include "menus/target_inventory.h"

namespace velmo::gui {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

void MainWindow::ToggleItem(const char* name) {
  AppContext& ctx = session_->ctx;
  Config& config = session_->config;
  const std::string item = name;
  // While a build runs, these five toggles are refused; the settings stay unchanged and ShowMarks
  // only redraws the marks from them.
  if (build_running_ && (item == "MenuUSBHideHD" || item == "MenuUSBNTFS" || item == "MenuBLEn" ||
                         item == "MenuUSBEstDir" || item == "MenuUSBRWiso")) {
    ShowMarks();
    return;
  }
  // The three toggles that shape the drive list search again.
  if (item == "MenuUSBHideHD") {
    devices_->ToggleHideHardDisks(ctx, config);
    ShowDriveFields();
  } else if (item == "MenuUSBNTFS") {
    devices_->ToggleNtfsSupport(ctx, config);
    ShowDriveFields();
  } else if (item == "MenuBLEn") {
    devices_->ToggleBlacklist(ctx, config);
    ShowDriveFields();
  } else if (const velmo::ToggleItem* toggle = FindToggleItem(item)) {
    config.Toggle(ctx, toggle->mark);
    if (item == "MenuUSBEFI") {
      // The UEFI menus and loaders need their room on every target.
      session_->selection.SelectionSize += config.marks.MenuUSBEFI ? kEfiMenuBytes : -kEfiMenuBytes;
      UpdateSpazioISO();
    }
  }
  ShowMarks();
}

void MainWindow::ShowInsertText(const std::string& mode) {
  auto dialog = InsertTextDialog::Create(session_->ctx, mode, {}, nullptr, this);
  // Create may return null, in which case nothing is shown.
  if (dialog) dialog->exec();
}

void MainWindow::ShowVga() {
  VgaModeDialog dialog(session_->ctx, this);
  dialog.exec();
}

void MainWindow::ShowInformation() {
  const CatalogueVersions& versions = session_->lists.versions;
  // The links' own version wins; only when it is empty is the antivirus list's version used
  // instead.
  const std::string catalogue = session_->links.version.empty() ? versions.antivirus : session_->links.version;
  AboutDialog dialog(
      session_->ctx, session_->links, catalogue, [this](const std::string& link) { OpenLink(link); }, this);
  dialog.exec();
}

void MainWindow::OpenSitePage(const std::string& page) {
  std::string site = session_->links.link_velmo();
  // Nothing opens when the site address is not usable.
  if (!IsUsableAddress(site)) return;
  // A slash is added when missing, so that the page and a query carrying the program version
  // follow it; page "faq" gives site + "/faq?utm_source=app_" + the version.
  if (site.back() != '/') site += '/';
  OpenLink(site + page + "?utm_source=app_" + session_->ctx.program_version);
}

void MainWindow::OpenFolder(const std::string& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(Q(folder))); }

void MainWindow::ChooseIsoFolderClick() {
  ChooseIsoFolder(session_->ctx);
  LoadHint();  // the ISOfold tip names the current folder
}

void MainWindow::MenuFileCheckFunctClick() {
  if (build_running_) return;
  // Refused during a build; the kTabREP page is shown first, before the checks run.
  ShowPage(kTabREP);
  std::optional<std::filesystem::path> target;
  // An empty target root means no stick, so the checks run without a target.
  if (!devices_->TargetRoot().empty()) target = devices_->TargetRoot();
  // The wait cursor covers the synchronous checks and is restored when they return.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CheckElementaryActions(session_->ctx, target);
  QApplication::restoreOverrideCursor();
}

void MainWindow::MenuFileDeleteTempClick() {
  if (build_running_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  DeleteTemporaryFiles(session_->ctx);
  QApplication::restoreOverrideCursor();
}

// ---- The target drive.

void MainWindow::SearchSticks() {
  // Refused during a build; the search blocks under a wait cursor, then the drive fields are
  // redrawn from the new list.
  if (build_running_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  devices_->SearchSticks(session_->ctx);
  QApplication::restoreOverrideCursor();
  ShowDriveFields();
}

void MainWindow::USBComboChange(int index) {
  // Negative indexes, as from an emptied box, and the item already chosen are ignored.
  if (build_running_ || index < 0 || index == devices_->item_index) return;
  devices_->item_index = index;
  devices_->USBComboChange(session_->ctx);
  ShowDriveFields();
}

void MainWindow::ShowDriveFields() {
  // The blocker keeps clear() and addItem() from calling USBComboChange while the box is refilled;
  // it is released when the method returns.
  const QSignalBlocker quiet(usb_combo_);
  usb_combo_->clear();
  for (const auto& item : devices_->items) usb_combo_->addItem(Q(item));
  usb_combo_->setCurrentIndex(devices_->item_index);
  const DriveFields& f = devices_->fields;
  const std::string texts[6] = {f.DeviceUSB_Edit, f.SerialUSB_Edit,       f.SerialPNP_Edit,
                                f.LabelUSB_Edit,  f.SpazioTotaleUsb_Edit, f.SpazioLiberoUsb_Edit};
  // The six fields take the texts in the order listed in the array above.
  for (int i = 0; i < 6; ++i) drive_fields_[i]->setText(Q(texts[i]));
  drive_group_->setText(Q(devices_->drive_caption));
  // ShowTarget reads the combo's current text, so it must run after the box is refilled and its
  // index set.
  ShowTarget();
  usb_space_->setMaximum64(devices_->gauge.max);
  usb_space_->setPosition64(devices_->gauge.position);
  usb_space_->setBarText(Q(devices_->gauge.text));
  UpdateSpazioISO();
  ShowLock();  // the commands on the stick follow whether one is chosen
}

void MainWindow::MarkInstalled(const USB_info* target) {
  // A stick that a killed build left with its journal is put in order when it is found.
  std::error_code ec;
  // The chosen volume is opened only for the mounted chosen stick, with no lock and no build
  // running, and only when the journal file exists at its mount point; an error from exists()
  // counts as the file being absent.
  if (target && target->Mounted() && target == devices_->Chosen() && !lock_.locked && !build_running_ &&
      std::filesystem::exists(std::filesystem::path(target->MountPoint) / kJournalFile, ec))
    OpenChosenVolume();
  // All Installed marks are cleared first, so a target without an inventory, or no target at all,
  // leaves nothing marked.
  for (int list = 0; list < kCatalogueLists; ++list)
    for (auto& entry : *session_->lists.Page(list)) entry.Installed = false;
  if (target && target->Mounted()) {
    if (auto records = ReadTargetInventory(target->MountPoint)) {
      for (const auto& record : *records)
        if (Software* entry = session_->lists.FindAnywhere(record.ID)) entry->Installed = true;
    }
  }
  // The status boxes offer the installed choice only while a target is given; every list is then
  // refiltered so the new marks show.
  for (auto* section : sections_) section->SetStatusItems(target != nullptr);
  for (int list = 0; list < kCatalogueLists; ++list) ApplyFilter(list);
}

// ---- The buttons.

void MainWindow::WireButtons() {
  // A name that yields no button is skipped, and the remaining buttons are still wired.
  auto on = [this](const char* name, std::function<void()> handler) {
    if (auto* button = buttons_.value(name)) connect(button, &PictureButton::clicked, this, std::move(handler));
  };
  on("refreshList", [this] { refreshListClick(); });
  on("ISOfold", [this] { ChooseIsoFolderClick(); });
  on("Vivireruv", [this] { OpenSitePage(""); });
  on("searchUSB", [this] { SearchSticks(); });
  on("creaUSB", [this] { StartUsbBuild(); });
  on("creaISO", [this] { StartIsoBuild(); });
  on("closeAll", [this] { closeAllClick(); });
  on("ImageReadSet", [this] { ShowSettingsReport(); });
  on("ImageSearchAll", [this] { ImageSearchAllClick(); });
  on("ImageTestISO", [this] { MenuTestISOClick(); });
  on("ImageTestUSB", [this] { MenuTestUSBClick(); });
  on("CDburn", [this] { BurnISOClick(); });
  on("ImageSearchBurn", [this] { searchBurnerClick(); });
  on("runDL", [this] {
    if (downloads_) downloads_->StartDownloads();
  });
  // The "Add" buttons of the person's own entries.
  const std::pair<int, void (MainWindow::*)()> adds[] = {{kListWindows, &MainWindow::WINAddClick},
                                                         {kListExtra, &MainWindow::EXAddClick},
                                                         {kListUseful, &MainWindow::SOFTENGAddClick}};
  for (const auto& [list, click] : adds)
    if (QPushButton* add = sections_[list]->add_button()) connect(add, &QPushButton::clicked, this, click);
  connect(clear_report_, &QPushButton::clicked, this, [this] { clearLogClick(); });
  connect(usb_combo_, &QComboBox::currentIndexChanged, this, [this](int index) { USBComboChange(index); });
  // The device session calls back through load_inventory to refresh the installed marks for a
  // target.
  devices_->load_inventory = [this](const USB_info* target) { MarkInstalled(target); };
}

}  // namespace velmo::gui

namespace velmo::gui {

void MainWindow::ShowTarget() {
  // Nothing is drawn before the label exists.
  if (!target_label_) return;
  const USB_info* chosen = devices_ ? devices_->Chosen() : nullptr;
  if (!chosen) {
    target_label_->setText(QString::fromStdString(rsnostickfound.Text()));
    return;
  }
  // The target is named by the combo's current text, so the label must be redrawn after the combo
  // changes.
  const std::string name = usb_combo_->currentText().toStdString();
  target_label_->setText(
      QString::fromStdString(FormatRs(rstarget, "%s", {name}, "Target: " + name, &session_->ctx.log)));
}

}  // namespace velmo::gui
