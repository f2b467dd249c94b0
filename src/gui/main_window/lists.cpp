// MainWindow: the catalogue pages. Side buttons, tab loads, rows, the filters and the
// category completion, the counters and badges, the global search, Refresh and the
// status-area reset. The decisions are catalogue_view's; this file only shows them.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_view.h"
#include "devices/device_session.h"
#include "devices/device_strings.h"
#include "gui/main_window/catalogue_page.h"
#include "gui/main_window/main_window.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"

namespace velmo::gui {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

void MainWindow::ShowPage(int page) {
  if (page < 0 || page >= kPageCount) return;
  pages_->setCurrentIndex(page);
  for (int i = 0; i < kPageCount; ++i) side_[i]->setShape(i == page ? FromTColor(kShapeSelected) : QColor());
}

Software* MainWindow::EntryOf(int list, int row) {
  if (!session_ || list < 0 || list >= kCatalogueLists) return nullptr;
  const std::string id = sections_[list]->view()->RowId(row);
  if (id.empty()) return nullptr;
  for (auto& entry : *session_->lists.Page(list))
    if (entry.ID == id) return &entry;
  return nullptr;
}

void MainWindow::TabLoad(int list) {
  ListSection* section = sections_[list];
  SoftwareList& entries = *session_->lists.Page(list);
  section->Retranslate();
  CatalogueListView* view = section->view();
  view->BeginFill();
  for (auto& entry : entries) {
    entry.Installed = false;
    view->AddRow(entry, section->has_filters());
  }
  view->EndFill();
  section->SetCategories(PageCategories(entries));
  TickSelectedRows(list);
}

void MainWindow::TickSelectedRows(int list) {
  CatalogueListView* view = sections_[list]->view();
  for (int row = 0; row < view->rowCount(); ++row)
    view->SetChecked(row, session_->selection.IsSelected(view->RowId(row)));
}

void MainWindow::ApplyFilter(int list) {
  if (!session_) return;
  ListSection* section = sections_[list];
  const SoftwareList& entries = *session_->lists.Page(list);
  const auto kept = velmo::ApplyFilter(entries, section->categories(), section->Filter(),
                                       [this](const std::string& id) { return session_->selection.IsSelected(id); });
  CatalogueListView* view = section->view();
  view->BeginFill();
  for (std::size_t index : kept) view->AddRow(entries[index], section->has_filters());
  view->EndFill();
  TickSelectedRows(list);
}

void MainWindow::CategoryChanged(int list, const QString& typed) {
  ListSection* section = sections_[list];
  section->ShowCategoryBox(velmo::CategoryChanged(typed.toStdString(), section->categories()), typed);
  ApplyFilter(list);
}

void MainWindow::ChangeNSelect(int list, int count) {
  sections_[list]->SetCount(count);
  // The Useful software list shares the Extra page and has no badge of its own.
  if (list == kListUseful) return;
  side_[list == kListExtra ? kTabEX : list]->setBadge(count);
}

void MainWindow::UpdateCounters() {
  const std::vector<int> counts = session_->selection.CountsByPage();
  for (int list = 0; list < kCatalogueLists; ++list) ChangeNSelect(list, counts[list]);
  status_bar_->setPanel(kPanelSelected, QString::number(session_->selection.SelectedList.size()));
}

void MainWindow::ImageSearchAllClick() {
  if (!session_) return;
  // The results go below what the report holds: a build's report stays readable.
  if (!report_->document()->isEmpty()) ui_->AddReport("");
  for (const auto& line : GlobalSearch(session_->lists, search_all_->text().toStdString())) ui_->AddReport(line);
  ShowPage(kTabREP);
}

void MainWindow::ResetStatusArea() {
  QPalette palette = status_label_->palette();
  palette.setColor(QPalette::WindowText, FromTColor(kStatusColour));
  status_label_->setPalette(palette);
  status_label_->clear();
  for (int panel = kPanelState; panel <= kPanelTime; ++panel) status_bar_->setPanel(panel, "");
  const int done = session_ ? session_->downloads_done : 0, total = session_ ? session_->downloads_total : 0;
  status_bar_->setPanel(kPanelDownloads, total ? QString("%1/%2").arg(done).arg(total) : QString("0"));
  for (auto* bar : {bar1_, bar2_}) {
    bar->setMaximum64(100);
    bar->setPosition64(0);
    bar->setTextVisible(true);
  }
}

void MainWindow::refreshListClick() {
  if (!session_ || build_running_) return;
  AppContext& ctx = session_->ctx;
  ctx.log.WriteLog("Start RefreshListClick");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool read = LoadCatalogues(*session_);
  QApplication::restoreOverrideCursor();
  if (!read) {
    // A catalogue file could not be deciphered: its message has been shown, and the
    // program cannot go on with it.
    started_ = false;
    close();
    quit_(1);
    return;
  }
  session_->downloads_done = session_->downloads_total = 0;
  if (usb_menu_) usb_menu_->setEnabled(true);
  // The selection and charger.xml change together, so the selection in memory already
  // is the file's; loading it again picks up what another run may have added.
  session_->selection.LoadCharger(ctx.cfg() / kChargerFile);
  ResetStatusArea();
  if (devices_->Chosen()) {
    devices_->RefreshDriveSpace(ctx);
    ShowDriveFields();
  }
  for (int list = 0; list < kCatalogueLists; ++list) TabLoad(list);
  // The tab loads cleared the installed marks; the chosen target gives them back.
  if (const USB_info* target = devices_->Chosen())
    MarkInstalled(target);
  else
    for (int list = 0; list < kCatalogueLists; ++list) ApplyFilter(list);
  UpdateCounters();
  UpdateSpazioISO();
  status_bar_->setPanel(kPanelState, Q(rsready.Text()));
  ctx.log.WriteLog("End RefreshListClick");
}

}  // namespace velmo::gui
