#pragma once
// One catalogue list with its controls: the status filter (AVComboSt and siblings), the
// category box with completion (AVComboCat), the search field (AVSearch), the counter
// of selected entries (AVSelect), an optional "Add" button, and the list itself
// (ListAntivirus and siblings): check boxes, grid lines, whole-row selection, icons from
// IconList, sorted by text, odd rows shaded. The section only shows rows; what a tick,
// a double click or a pop-up does is the window's business.

#include <QTableWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "catalogue/catalogue_view.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmo::gui {

class CatalogueListView : public QTableWidget {
  Q_OBJECT
 public:
  CatalogueListView(int list, QWidget* parent = nullptr);

  int list() const { return list_; }
  // Sizes the columns to their content; the Name column then takes the free width.
  void FitColumns();
  // Columns, captions, widths and the designed sort order.
  void SetupColumns();
  // The captions again (after a language change); widths and order stay.
  void RetranslateColumns();

  // Empties the list and keeps it unsorted until EndFill.
  void BeginFill();
  void EndFill();
  // AddRow: a new row for the entry; returns its index (before EndFill sorts).
  int AddRow(const Software& entry, bool categories_shown);
  // Puts the entry's current cells into its row.
  void UpdateRow(int row, const Software& entry, bool categories_shown);

  std::string RowId(int row) const;
  int RowOf(const std::string& id) const;
  bool IsChecked(int row) const;
  // Sets a row's tick without telling anyone.
  void SetChecked(int row, bool checked);
  // The icon index a cell shows (kIconNone when none).
  int CellIcon(int row, int column) const;

 signals:
  // The person ticked or unticked a row.
  void rowChecked(int row, bool checked);
  void rowDoubleClicked(int row, int column);
  void popupRequested(int row, const QPoint& global);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnItemChanged(QTableWidgetItem* item);
  // The Name column: as wide as its names, or wider to fill what the others leave.
  void StretchName();
  void Fill(int row, const Software& entry, bool categories_shown);

  int list_;
  bool quiet_ = false;
  int name_width_ = 0;  // what the Name column needs for its widest name
};

class ListSection : public QWidget {
  Q_OBJECT
 public:
  ListSection(int list, bool with_filters, bool with_add, QWidget* parent = nullptr);

  int list() const { return list_; }
  CatalogueListView* view() const { return view_; }
  QComboBox* status_box() const { return status_; }
  QComboBox* category_box() const { return category_; }
  QLineEdit* search() const { return search_; }
  QLabel* select_label() const { return select_; }
  QPushButton* add_button() const { return add_; }
  bool has_filters() const { return status_ != nullptr; }

  // The page's filter as the controls show it.
  PageFilter Filter() const;
  // Tab load: the page's categories and the category box holding "Category" and them.
  void SetCategories(std::vector<std::string> categories);
  const std::vector<std::string>& categories() const { return categories_; }
  // The status box's items ("Installed" added while a target is chosen), keeping the
  // choice where it can.
  void SetStatusItems(bool with_installed);
  // ChangeNSelect's page half: the counter label.
  void SetCount(int count);
  // Texts again after a language change.
  void Retranslate();

 signals:
  // Status box or search field changed: the filter must be applied.
  void filterChanged();
  // The category box's text changed (typed or chosen).
  void categoryEdited(const QString& text);

 public:
  // CategoryChanged's box half: the new items, and the text when one category is left.
  void ShowCategoryBox(const CategoryBox& box, const QString& typed);

 private:
  int list_;
  CatalogueListView* view_ = nullptr;
  QComboBox* status_ = nullptr;
  QComboBox* category_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* select_caption_ = nullptr;
  QLabel* select_ = nullptr;
  QPushButton* add_ = nullptr;
  std::vector<std::string> categories_;
  bool quiet_ = false;
};

}  // namespace velmo::gui
