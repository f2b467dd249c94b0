// MainWindow: the person's own entries. "Add" on the Extra and Windows pages and under
// the Useful software list, "Add Extra ISO", "Modify software" and "Delete" open their
// dialog (or ask) and then read the page again from its file.

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/state_files.h"
#include "catalogue/user_entries.h"
#include "catalogue/user_entry_forms.h"
#include "gui/dialogs/user_entry_dialogs.h"
#include "gui/main_window/catalogue_page.h"
#include "gui/main_window/main_window.h"

namespace velmo::gui {

namespace {

// Runs a modal dialog with the main window disabled.
template <typename Dialog>
void RunDisabled(QWidget* window, Dialog& dialog) {
  window->setEnabled(false);
  dialog.setEnabled(true);
  dialog.exec();
  window->setEnabled(true);
}

}  // namespace

void MainWindow::ReloadUserPage(int list) {
  AppContext& ctx = session_->ctx;
  CatalogueLists& lists = session_->lists;
  if (list == kListExtra) {
    lists.extra = ReadCatalogue(ctx, kExtraCatalogue, lists.derivates).entries;
    MergeIsoLoaded(ctx, lists.extra);
  } else if (list == kListWindows) {
    lists.windows = ReadCatalogue(ctx, kWindowsCatalogue, lists.derivates).entries;
    LoadWindowsCopies(ctx, lists.windows);
    MergeIsoLoaded(ctx, lists.windows);
  } else if (list == kListUseful) {
    lists.useful = ReadUsefulSoftware(ctx, kUsefulCatalogue).entries;
    SoftwareList own = ReadUsefulSoftware(ctx, kUserUsefulCatalogue).entries;
    lists.useful.insert(lists.useful.end(), own.begin(), own.end());
    MergeIsoLoaded(ctx, lists.useful);
  } else {
    return;
  }
  TabLoad(list);
  ApplyFilter(list);
  UpdateCounters();
}

void MainWindow::EXAddClick() {
  if (!session_) return;
  ExtraEntryDialog dialog(session_->ctx, ExtraForm(ExtraForm::kNew, ExtraDerivateNames(session_->lists.derivates)),
                          this);
  RunDisabled(this, dialog);
  ReloadUserPage(kListExtra);
}

void MainWindow::PopupModifyExtraClick(int row) {
  Software* entry = EntryOf(kListExtra, row);
  if (!entry) return;
  ExtraEntryDialog dialog(session_->ctx,
                          ExtraForm(ExtraForm::kModify, ExtraDerivateNames(session_->lists.derivates), entry), this);
  RunDisabled(this, dialog);
  ReloadUserPage(kListExtra);
}

void MainWindow::WINAddClick() {
  if (!session_) return;
  CatalogueListView* view = sections_[kListWindows]->view();
  // The row last selected; a deselection forgets it.
  const QModelIndexList rows = view->selectionModel() ? view->selectionModel()->selectedRows() : QModelIndexList();
  const Software* selected = rows.isEmpty() ? nullptr : EntryOf(kListWindows, rows.front().row());
  const Software* base = WindowsCopyBase(session_->ctx, session_->lists.windows, selected);
  if (!base) return;
  WindowsEntryDialog dialog(session_->ctx, *base, this);
  RunDisabled(this, dialog);
  ReloadUserPage(kListWindows);
  view->clearSelection();
}

void MainWindow::SOFTENGAddClick() {
  if (!session_) return;
  OtherEntryDialog dialog(session_->ctx, this);
  RunDisabled(this, dialog);
  ReloadUserPage(kListUseful);
}

void MainWindow::PopupDeleteClick(int list, int row) {
  Software* entry = EntryOf(list, row);
  if (!entry || !ConfirmDelete(session_->ctx, entry->Name)) return;
  const std::string id = entry->ID;
  SoftwareList& page = *session_->lists.Page(list);
  const bool removed = list == kListWindows ? DeleteWindowsEntry(session_->ctx, session_->selection, page, id)
                       : list == kListExtra ? DeleteExtraEntry(session_->ctx, session_->selection, page, id)
                                            : DeleteUsefulEntry(session_->ctx, session_->selection, page, id);
  // The Windows delete that removed nothing changes nothing; the others lose the row.
  if (list == kListWindows && !removed) return;
  TabLoad(list);
  ApplyFilter(list);
  UpdateSpazioISO();
  UpdateCounters();
}

}  // namespace velmo::gui
