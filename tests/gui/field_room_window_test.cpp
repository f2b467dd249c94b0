// Room for what the fields and lists hold: every edit field of the entry dialogs is as
// tall as a line edit wants to be, error labels shown or not, and the catalogue lists' Name column takes the width
// the other columns leave, so that names are not cut.

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <memory>

#include "catalogue/user_entry_forms.h"
#include "gui/dialogs/user_entry_dialogs.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

TEST_F(WindowTest, EntryDialogFieldsHaveTheHeightOfALine) {
  AppContext& ctx = window->session().ctx;
  const int line = QLineEdit().sizeHint().height();
  std::vector<std::pair<std::string, std::unique_ptr<QDialog>>> dialogs;
  dialogs.emplace_back(
      "ExtraEntryDialog",
      std::make_unique<ExtraEntryDialog>(ctx, ExtraForm(ExtraForm::kNew, {"Ubuntu_DER", "Debian_DER"}), window.get()));
  dialogs.emplace_back("OtherEntryDialog", std::make_unique<OtherEntryDialog>(ctx, window.get()));
  for (auto& [name, dialog] : dialogs) {
    dialog->show();
    QCoreApplication::processEvents();
    // Saving with the fields empty shows the error labels under them: the fields keep
    // their height all the same.
    auto* save = dialog->findChild<QPushButton*>("BtnSave");
    ASSERT_NE(save, nullptr) << name;
    save->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog->findChild<QLabel*>("LabelNameError")->isVisibleTo(dialog.get())) << name;
    const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
    ASSERT_FALSE(edits.isEmpty()) << name;
    ASSERT_NE(dialog->findChild<QLineEdit*>("EditCat"), nullptr) << name;
    for (QLineEdit* edit : edits) {
      if (!edit->isVisibleTo(dialog.get())) continue;
      EXPECT_GE(edit->height(), edit->sizeHint().height()) << name << " " << edit->objectName().toStdString();
      EXPECT_GE(edit->height(), line) << name << " " << edit->objectName().toStdString();
    }
    dialog->hide();
  }
}

// The widest text of a column.
int Needed(CatalogueListView* view, int column) {
  int needed = 0;
  for (int row = 0; row < view->rowCount(); ++row)
    if (QTableWidgetItem* cell = view->item(row, column))
      needed = std::max(needed, view->fontMetrics().horizontalAdvance(cell->text()));
  return needed;
}

TEST_F(WindowTest, NameColumnTakesTheFreeWidth) {
  window->resize(1366, 768);
  window->show();
  QCoreApplication::processEvents();
  for (int page : {kTabAV, kTabUT, kTabLNX, kTabWIN, kTabEX}) {
    window->ShowPage(page);
    QCoreApplication::processEvents();
    CatalogueListView* view = View(page == kTabEX ? kListExtra : page);
    SCOPED_TRACE("page " + std::to_string(page));
    int others = 0;
    for (int i = 1; i < view->columnCount(); ++i) others += view->columnWidth(i);
    // No name is cut, and the columns fill the list without a scroll bar.
    EXPECT_GE(view->columnWidth(0), Needed(view, 0));
    EXPECT_EQ(view->columnWidth(0) + others, view->viewport()->width());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
  }

  // A wider window gives the Name column what it gains; the others keep their widths.
  window->ShowPage(kTabLNX);
  CatalogueListView* view = View(kListLinux);
  ASSERT_GT(view->rowCount(), 0);
  std::vector<int> before;
  for (int i = 0; i < view->columnCount(); ++i) before.push_back(view->columnWidth(i));
  const int viewport = view->viewport()->width();
  window->resize(1366 + 200, 768);
  QCoreApplication::processEvents();
  const int gained = view->viewport()->width() - viewport;
  EXPECT_GT(gained, 0);
  EXPECT_EQ(view->columnWidth(0), before[0] + gained);
  for (int i = 1; i < view->columnCount(); ++i) EXPECT_EQ(view->columnWidth(i), before[i]) << "column " << i;
}

}  // namespace
}  // namespace velmo::gui
