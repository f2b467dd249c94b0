// MainWindow: ticking entries and assigning images through the core Selection; the
// space label SpazioISO; double clicks by column; files dropped on the window; select
// all, deselect all, and saving and loading selection lists.

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <filesystem>

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/catalogue_view_strings.h"
#include "catalogue/selection_strings.h"
#include "gui/gui_strings.h"
#include "gui/main_window/catalogue_page.h"
#include "gui/main_window/main_window.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"

namespace velmo::gui {

namespace fs = std::filesystem;

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// Runs after a box has changed. Without an entry, or during a build, the box is put back to its
// previous state. Windows entries are ticked through WinVerifyCheck and the others through Check.
// Unticking always calls Uncheck, and the space label and counters are updated in both cases.
void MainWindow::ItemChecked(int list, int row, bool checked) {
  Software* entry = EntryOf(list, row);
  if (!entry || build_running_) {
    sections_[list]->view()->SetChecked(row, !checked);
    return;
  }
  Selection& selection = session_->selection;
  const std::string id = entry->ID;
  if (checked) {
    const Selection::Tick tick =
        list == kListWindows ? selection.WinVerifyCheck(*entry, true) : selection.Check(*entry);
    // A refused tick does not hold. The row is looked up again: a box may have let the
    // list change under it.
    if (tick != Selection::Tick::Selected) {
      CatalogueListView* view = sections_[list]->view();
      if (int now = view->RowOf(id); now >= 0) view->SetChecked(now, false);
    }
  } else {
    selection.Uncheck(*entry);
  }
  UpdateSpazioISO();
  UpdateCounters();
}

// Without a session nothing changes. Text and colour come from the selection.
void MainWindow::UpdateSpazioISO() {
  if (!session_) return;
  const Selection& selection = session_->selection;
  spazio_iso_->setText(Q(selection.SpaceText()));
  QPalette palette = spazio_iso_->palette();
  switch (selection.SpaceColour()) {
    case Selection::Colour::Green:
      palette.setColor(QPalette::WindowText, FromTColor(kSpaceGreen));
      break;
    case Selection::Colour::Red:
      palette.setColor(QPalette::WindowText, FromTColor(kSpaceRed));
      break;
    case Selection::Colour::Default:
      // Default takes the window's own text colour, which clears an earlier green or red.
      palette.setColor(QPalette::WindowText, this->palette().color(QPalette::WindowText));
      break;
  }
  spazio_iso_->setPalette(palette);
}

// An ID can appear in more than one list, so every view that shows it redraws that row with its
// page's filter state.
void MainWindow::RefreshRowsOf(const std::string& id) {
  for (int list = 0; list < kCatalogueLists; ++list) {
    CatalogueListView* view = sections_[list]->view();
    const int row = view->RowOf(id);
    if (row < 0) continue;
    if (Software* entry = EntryOf(list, row)) view->UpdateRow(row, *entry, sections_[list]->has_filters());
  }
}

void MainWindow::setISOfolder(int list, int row) {
  Software* entry = EntryOf(list, row);
  if (!entry || build_running_) return;
  // When ChooseImage returns false, nothing is redrawn.
  if (!session_->selection.ChooseImage(*entry)) return;
  const std::string id = entry->ID;
  RefreshRowsOf(id);
  // A file of size 0 is assigned all the same, with its size unknown.
  if (Selection::ImageSize(*entry) == 0) {
    CatalogueListView* view = sections_[list]->view();
    // The row is looked up again by ID, and column 3 gets the unknown-size text only when that
    // cell exists.
    if (int now = view->RowOf(id); now >= 0 && view->item(now, 3))
      view->item(now, 3)->setText(Q(rsunknownsize.Text() + "  0,00 Kb"));
  }
  UpdateSpazioISO();
}

void MainWindow::removeISOfolder(int list, int row) {
  Software* entry = EntryOf(list, row);
  if (!entry || build_running_) return;
  session_->selection.RemoveImage(*entry);
  RefreshRowsOf(entry->ID);
}

void MainWindow::FormDropFiles(const std::vector<std::string>& files) {
  if (!session_ || build_running_) return;
  session_->selection.DropFiles(files);
  // The assignment may have changed on any of the four pages the drop searches.
  for (int list = kListAntivirus; list <= kListWindows; ++list) {
    CatalogueListView* view = sections_[list]->view();
    // Every row of these pages is redrawn, not only rows whose image changed.
    for (int row = 0; row < view->rowCount(); ++row)
      if (Software* entry = EntryOf(list, row)) view->UpdateRow(row, *entry, true);
  }
}

void MainWindow::ListDblClick(int list, int row, int column) {
  Software* entry = EntryOf(list, row);
  if (!entry) return;
  // The clicked column is first mapped through LogicalColumn. Columns 0 to 4 choose an image.
  // Column 5 offers a download, or shows a message when no handler is set. Column 6 opens the home
  // page, and other columns do nothing.
  switch (LogicalColumn(list, column)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      setISOfolder(list, row);
      break;
    case 5:
      if (session_->selection.offer_download)
        session_->selection.offer_download(*entry);
      else
        ui_->Message(MessageKind::Information, rsdownload.Text(), rsnotbuilt.Text());
      break;
    case 6:
      if (entry->LinkHome.empty())
        ui_->Message(MessageKind::Information, "", rsmissinglink.Text());
      else
        OpenLink(entry->LinkHome);
      break;
    case 7:
      // The icon is read from the clicked column as shown, and only an installed icon starts the
      // uninstall.
      if (sections_[list]->view()->CellIcon(row, column) == kIconInstalled) UninstallEntry(list, row);
      break;
  }
}

// Clears only the boxes and leaves the selection as it is. Callers then change the selection and
// tick its rows again.
void MainWindow::UntickAllRows() {
  for (auto* section : sections_)
    for (int row = 0; row < section->view()->rowCount(); ++row) section->view()->SetChecked(row, false);
}

void MainWindow::MenuFileSelectAllClick() {
  if (build_running_) return;
  // Boxes are cleared first, so that after SelectAll the ticks come only from TickSelectedRows and
  // match the selection.
  UntickAllRows();
  session_->selection.SelectAll();
  for (int list = 0; list < kCatalogueLists; ++list) TickSelectedRows(list);
  UpdateSpazioISO();
  UpdateCounters();
}

void MainWindow::MenuFileDeselectClick() {
  if (build_running_) return;
  UntickAllRows();
  session_->selection.DeselectAll();
  UpdateSpazioISO();
  UpdateCounters();
}

void MainWindow::MenuFileSaveListClick() {
  Selection& selection = session_->selection;
  // An empty selection saves nothing. The dialog starts in the ListFolder setting, or the program
  // folder, with the name selected.xml. Unlike loading, saving is allowed during a build.
  if (selection.SelectedList.empty()) return;
  AppContext& ctx = session_->ctx;
  const fs::path folder = ctx.settings.ReadString("File", "ListFolder", ctx.program_folder.string());
  auto chosen = ui_->ChooseSaveFile(rssaveselected.Text(), (folder / "selected.xml").string(),
                                    "eXtensible Markup Language|*.xml");
  if (!chosen) return;
  selection.SaveList(*chosen);
}

void MainWindow::MenuFileLoadListClick() {
  if (build_running_) return;
  AppContext& ctx = session_->ctx;
  const fs::path folder = ctx.settings.ReadString("File", "ListFolder", ctx.program_folder.string());
  auto chosen =
      ui_->ChooseFile(rsloadselected.Text(), (folder / "selected.xml").string(), "eXtensible Markup Language|*.xml");
  if (!chosen) return;
  // Boxes are cleared before LoadList, then each list is ticked again from the loaded selection.
  UntickAllRows();
  session_->selection.LoadList(*chosen);
  for (int list = 0; list < kCatalogueLists; ++list) TickSelectedRows(list);
  UpdateSpazioISO();
  UpdateCounters();
}

// The address is parsed as a URL and handed to the desktop's default handler.
void MainWindow::OpenLink(const std::string& address) { QDesktopServices::openUrl(QUrl(Q(address))); }

}  // namespace velmo::gui
