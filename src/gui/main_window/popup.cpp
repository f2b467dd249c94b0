// MainWindow: the pop-up menus of the lists (PopupList, and PopupSOFENG for the Useful
// software list) and renaming through InsertTextDialog (openChangeName, setISOname).

#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QUrl>
#include <filesystem>

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/state_files.h"
#include "downloads/download_queue.h"
#include "gui/dialogs/general_dialogs.h"
#include "gui/gui_strings.h"
#include "gui/main_window/catalogue_page.h"
#include "gui/main_window/main_window.h"
#include "gui/window_ui.h"

namespace velmo::gui {

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Adds one item to the menu, sets its object name and enabled state, and returns it. The action is
// connected with the menu as context object, so the connection ends when the menu is destroyed. An
// empty std::function adds a visible item that does nothing.
QAction* Add(QMenu& menu, const QString& name, const std::string& caption, bool enabled, std::function<void()> action) {
  QAction* item = menu.addAction(Q(caption));
  item->setObjectName(name);
  item->setEnabled(enabled);
  if (action) QObject::connect(item, &QAction::triggered, &menu, std::move(action));
  return item;
}

}  // namespace

// Builds and runs the context menu for one row, and returns at once when the row has no entry.
// Each item's action captures the list and the entry's ID, never the row number. popup_list_ and
// popup_row_ hold the clicked cell only while the menu is open.
void MainWindow::ShowPopup(int list, int row, const QPoint& where) {
  Software* entry = EntryOf(list, row);
  if (!entry) return;
  status_label_->clear();
  popup_list_ = list;
  popup_row_ = row;
  const std::string id = entry->ID;
  const bool useful = list == kListUseful;
  // An entry counts as having an image when IsoPath is non-empty. This enables the tick item and
  // adds the open and remove items.
  const bool has_image = !entry->IsoPath.empty();
  // The tick state is read once here, and the tick item toggles it. For example, a row ticked now
  // is set to unticked when the item is chosen.
  const bool ticked = sections_[list]->view()->IsChecked(row);
  // Every action finds its row again by the entry's ID: a box may change the list.
  auto row_of = [this, list, id] { return sections_[list]->view()->RowOf(id); };

  QMenu menu(this);
  menu.setObjectName(useful ? "PopupSOFENG" : "PopupList");
  menu.setToolTipsVisible(true);
  // PopupSOFENG's items carry "SE" after the names of PopupList's.
  auto n = [useful](const char* base) { return QString(base) + (useful ? "SE" : ""); };

  Add(menu, n("PopupItemCheck"), ticked ? rspopupdeselect.Text() : rspopupselect.Text(), has_image,
      [this, list, row_of, ticked] {
        const int now = row_of();
        // A negative row means the ID is no longer in the view, so the action does nothing.
        if (now < 0) return;
        sections_[list]->view()->SetChecked(now, !ticked);
        ItemChecked(list, now, !ticked);
      });
  // The Windows list gets no download item.
  if (list != kListWindows)
    Add(menu, n("PopupDownload"), rsdownload.Text(), true, [this, list, row_of] {
      if (Software* e = EntryOf(list, row_of()); e && downloads_) downloads_->RequestDownload(*e, false);
    });
  if (!useful)
    Add(menu, "PopupTestLink", rspopuptestlink.Text(), true, [this, list, row_of] {
      if (Software* e = EntryOf(list, row_of()); e && downloads_) downloads_->testLinkDown(*e);
    });
  Add(menu, n("PopupHome"), rspopuphome.Text(), true, [this, list, row_of] {
    // The home-page column is the sixth of a list with the download column, the fifth
    // of the Windows list.
    ListDblClick(list, row_of(), list == kListWindows ? 5 : 6);
  });
  // The mode string is passed on to InsertTextDialog::Create. The useful list and the extra list
  // each get their own mode, and every other list gets "NAME_TEXT".
  const char* rename_mode = useful ? "NAME_TEXT_SofEng" : list == kListExtra ? "NAME_TEXT_Ex" : "NAME_TEXT";
  Add(menu, n("PopupChangeName"), rspopuprename.Text(), true,
      [this, list, row_of, rename_mode] { openChangeName(rename_mode, list, row_of()); });
  Add(menu, n("PopupSelectISO"), has_image ? rschangeiso.Text() : rssearchiso.Text(), true,
      [this, list, row_of] { setISOfolder(list, row_of()); });
  if (list == kListExtra)
    Add(menu, "PopupModifyExtra", rspopupmodify.Text(), true, [this, row_of] { PopupModifyExtraClick(row_of()); });
  if (has_image) {
    if (!useful)
      Add(menu, "PopupOpenISO", rspopupopeniso.Text(), true, [this, list, row_of] {
        Software* e = EntryOf(list, row_of());
        if (!e) return;
        std::error_code ec;
        // A folder that is gone opens the image folder instead.
        const std::string folder = fs::is_directory(e->IsoPath, ec) ? e->IsoPath : session_->ctx.iso_folder.string();
        QDesktopServices::openUrl(QUrl::fromLocalFile(Q(folder)));
      });
    Add(menu, n("PopupRemove"), rspopupremoveiso.Text(), true, [this, list, row_of] {
      int now = row_of();
      // A ticked row is unticked through ItemChecked first, so the selection drops the entry
      // before its image goes. The row is then looked up again, because ItemChecked may change the
      // list.
      if (now >= 0 && sections_[list]->view()->IsChecked(now)) {
        sections_[list]->view()->SetChecked(now, false);
        ItemChecked(list, now, false);
        now = row_of();
      }
      removeISOfolder(list, now);
    });
  }
  // Uninstall is enabled only for an installed entry while lock_ is not held.
  if (!useful)
    Add(menu, "PopupUninstall", rspopupuninstall.Text(), entry->Installed && !lock_.locked,
        [this, list, row_of] { UninstallEntry(list, row_of()); });
  // Delete is offered only on the useful, Windows and extra lists.
  if (useful || list == kListWindows || list == kListExtra)
    Add(menu, n("PopupDelete"), rspopupdelete.Text(), true, [this, list, row_of] { PopupDeleteClick(list, row_of()); });
  // exec blocks until an item is chosen or the menu is dismissed, and every action runs inside it.
  menu.exec(where);
  popup_list_ = popup_row_ = -1;
}

void MainWindow::openChangeName(const std::string& mode, int list, int row) {
  Software* entry = EntryOf(list, row);
  if (!entry) return;
  AppContext& ctx = session_->ctx;
  // Both the current and the default slots start with the entry's own texts. They stay that way
  // when the catalogue file has no entry with this ID.
  NamingTexts texts{entry->Name, entry->TextHelp, entry->Name, entry->TextHelp};
  // "Default" puts back the catalogue's own texts, read again from its file.
  const bool useful = list == kListUseful;
  CatalogueRead original = useful ? ReadUsefulSoftware(ctx, entry->SourceFile)
                                  : ReadCatalogue(ctx, entry->SourceFile, session_->lists.derivates);
  for (const auto& own : original.entries)
    if (own.ID == entry->ID) {
      texts.default_name = own.Name;
      // A catalogue entry without help text gets its name as default help. If the ID appears
      // twice, the last match wins, because the loop does not stop.
      texts.default_help = own.TextHelp.empty() ? own.Name : own.TextHelp;
    }
  const std::string id = entry->ID;
  // The dialog calls this to save, and it finds the entry again by ID on each call. It returns
  // true, changing nothing, when the entry is gone. It returns false, after an error box, when
  // another entry of the same page already has the new name.
  auto apply = [this, list, id](const InsertTextSaved& saved) {
    SoftwareList& page = *session_->lists.Page(list);
    Software* target = nullptr;
    for (auto& e : page)
      if (e.ID == id) target = &e;
    if (!target) return true;
    if (saved.name) {
      for (const auto& other : page)
        if (other.ID != id && other.Name == *saved.name) {
          ui_->Message(MessageKind::Error, "", rsnamealreadytaken.Text());
          return false;
        }
      target->Name = *saved.name;
    }
    // The help text is saved even when no new name was given.
    if (saved.help) target->TextHelp = *saved.help;
    StoreNameAndHelp(session_->ctx, *target);
    // setISOname: the stored texts apply again, to the entry and to its clone.
    *target = MergeIsoLoaded(session_->ctx, *target);
    // Clones in SelectedList with the same ID take the new texts, so the selection shows them too.
    for (auto& clone : session_->selection.SelectedList)
      if (clone.ID == id) {
        clone.Name = target->Name;
        clone.TextHelp = target->TextHelp;
      }
    RefreshRowsOf(id);
    return true;
  };
  // Create may return null, and then no dialog is shown.
  auto dialog = InsertTextDialog::Create(ctx, mode, texts, apply, this);
  if (dialog) dialog->exec();
}

}  // namespace velmo::gui
