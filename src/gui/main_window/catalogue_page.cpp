/*
 * Builds one catalogue list page: a table of entries whose cells, icons and tool tips come from
 * the list's layout and row maker, with a row of filter controls above it. Rows are filled by
 * BeginFill, then AddRow or UpdateRow for each entry, then EndFill, which turns sorting back on
 * and re-sorts by the header's indicator. Both classes raise a quiet_ flag around their own
 * changes, so that only a person's edits emit rowChecked, filterChanged or categoryEdited. Column
 * widths are recomputed after each fill, and on every resize the Name column takes whatever width
 * is left over.
 */
#include "gui/main_window/catalogue_page.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "app/resource_string.h"
#include "catalogue/catalogue_view_strings.h"
#include "gui/gui_strings.h"
#include "gui/icons.h"
#include "gui/widgets.h"

namespace velmo::gui {

namespace {

// Custom item roles: the entry ID on every cell, the icon index on every cell, and the last tick
// state reported for column 0, which OnItemChanged compares against to drop itemChanged signals
// that are not tick changes.
constexpr int kIdRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;
constexpr int kCheckedRole = Qt::UserRole + 2;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Each CRLF pair becomes a single LF, so a hint written with Windows line ends shows plain line
// breaks in the tool tip.
QString Hint(const std::string& text) {
  QString hint = Q(text);
  hint.replace("\r\n", "\n");
  return hint;
}

// The Path column elides in the middle, so that a long path keeps its file name in sight.
class PathDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideMiddle;
  }
};

}  // namespace

// ---- CatalogueListView

CatalogueListView::CatalogueListView(int list, QWidget* parent) : QTableWidget(parent), list_(list) {
  // The object name carries the list number; for example, list 3 gives "List3".
  setObjectName(QString("List%1").arg(list));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(true);
  setWordWrap(false);
  // Column 2 gets the middle-eliding delegate, and FitColumns also caps column 2's width as the
  // path column.
  setItemDelegateForColumn(2, new PathDelegate(this));
  setAlternatingRowColors(true);
  // Alternate rows are shaded with kRowOdd instead of the style's default alternate base.
  QPalette shaded = palette();
  shaded.setColor(QPalette::AlternateBase, FromTColor(kRowOdd));
  setPalette(shaded);
  setIconSize(QSize(16, 16));
  verticalHeader()->hide();
  // Row height follows the font: the text height plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setHighlightSections(false);
  SetupColumns();
  // Every item change goes through OnItemChanged, which filters out everything but a person's
  // tick.
  connect(this, &QTableWidget::itemChanged, this, &CatalogueListView::OnItemChanged);
  connect(this, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { emit rowDoubleClicked(row, column); });
}

void CatalogueListView::SetupColumns() {
  // Column count, captions and positive designed widths come from the list's layout; a width of 0
  // or less keeps Qt's default until FitColumns runs. The designed sort column and direction set
  // the header's sort indicator, which EndFill reuses.
  const ListLayout layout = LayoutOf(list_);
  setColumnCount(static_cast<int>(layout.columns.size()));
  RetranslateColumns();
  for (int i = 0; i < columnCount(); ++i)
    if (layout.columns[i].width > 0) setColumnWidth(i, layout.columns[i].width);
  // The last section does not stretch, because StretchName gives the spare width to column 0
  // instead.
  horizontalHeader()->setStretchLastSection(false);
  sortByColumn(layout.sort_column, layout.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  FitColumns();
}

void CatalogueListView::RetranslateColumns() {
  const ListLayout layout = LayoutOf(list_);
  // The loop is bounded by both the table's column count and the layout's, so a mismatch leaves
  // the extra headers untouched.
  for (int i = 0; i < columnCount() && i < static_cast<int>(layout.columns.size()); ++i) {
    QTableWidgetItem* header = horizontalHeaderItem(i);
    // Header items are created on first use; later calls only replace the text, so widths and sort
    // order stay.
    if (!header) {
      header = new QTableWidgetItem;
      setHorizontalHeaderItem(i, header);
    }
    header->setText(Q(layout.columns[i].caption));
  }
}

void CatalogueListView::BeginFill() {
  // Sorting is switched off so that rows appended by AddRow stay at the index where they were
  // inserted; quiet_ covers any itemChanged raised while the rows are dropped.
  quiet_ = true;
  setSortingEnabled(false);
  setRowCount(0);
  quiet_ = false;
}

void CatalogueListView::EndFill() {
  const ListLayout layout = LayoutOf(list_);
  // The header's current indicator is used, so a column the person clicked to sort by survives a
  // refill; only an out-of-range indicator such as -1 falls back to the layout's designed order.
  const int column = horizontalHeader()->sortIndicatorSection();
  const Qt::SortOrder order = horizontalHeader()->sortIndicatorOrder();
  setSortingEnabled(true);
  if (column >= 0 && column < columnCount())
    sortByColumn(column, order);
  else
    sortByColumn(layout.sort_column, layout.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  FitColumns();
}

void CatalogueListView::FitColumns() {
  // Each column but Name as wide as its widest text (at least its designed width; a
  // path at most a share of the list, as it elides in the middle); Name takes the rest.
  const ListLayout layout = LayoutOf(list_);
  // Cap for the path column: half the viewport, but never under 200 pixels. A 900-pixel viewport
  // allows 450, and a 300-pixel one still allows 200.
  const int widest = std::max(200, viewport()->width() / 2);
  for (int i = 0; i < columnCount(); ++i) {
    const int designed = i < static_cast<int>(layout.columns.size()) ? layout.columns[i].width : 0;
    // Content width is the larger of the widest cell and the header caption.
    const int content = std::max(sizeHintForColumn(i), horizontalHeader()->sectionSizeHint(i));
    // Column 0 is not resized here; its need is kept in name_width_ for StretchName.
    if (i == 0)
      name_width_ = std::max(designed, content);
    else
      setColumnWidth(i, i == 2 ? std::min(widest, std::max(designed, content)) : std::max(designed, content));
  }
  StretchName();
}

void CatalogueListView::StretchName() {
  // With no columns there is no Name column to widen.
  if (columnCount() == 0) return;
  int others = 0;
  for (int i = 1; i < columnCount(); ++i) others += columnWidth(i);
  // Name gets the viewport's leftover width but never less than name_width_. With viewport 1000,
  // others 700 and a need of 250 it gets 300; with others at 900 it gets 250 and the table scrolls
  // horizontally.
  setColumnWidth(0, std::max(name_width_, viewport()->width() - others));
}

void CatalogueListView::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  // A resize recomputes only the Name column; the other columns keep the widths from the last
  // FitColumns.
  StretchName();
}

int CatalogueListView::AddRow(const Software& entry, bool categories_shown) {
  // Sorting is paused so that the new row stays at the index just inserted while Fill writes its
  // cells one by one.
  const bool sorting = isSortingEnabled();
  setSortingEnabled(false);
  const int row = rowCount();
  insertRow(row);
  Fill(row, entry, categories_shown);
  if (sorting) EndFill();
  // When sorting was on, EndFill has re-sorted and refitted, so the row is looked up again by its
  // ID; inside a BeginFill/EndFill batch, sorting is off and the insertion index is returned as
  // is.
  return sorting ? RowOf(entry.ID) : row;
}

void CatalogueListView::UpdateRow(int row, const Software& entry, bool categories_shown) {
  // An out-of-range row, such as -1 from RowOf, is ignored.
  if (row < 0 || row >= rowCount()) return;
  const bool sorting = isSortingEnabled();
  setSortingEnabled(false);
  Fill(row, entry, categories_shown);
  if (sorting) EndFill();
}

void CatalogueListView::Fill(int row, const Software& entry, bool categories_shown) {
  // quiet_ keeps the cell writes, setCheckState included, from reaching OnItemChanged as if a
  // person had ticked.
  quiet_ = true;
  const CatalogueRow cells = MakeRow(list_, entry);
  // The tick is read before the cells are rewritten, so refreshing an entry keeps its check state;
  // a new row has no item yet and starts unchecked.
  const bool checked = IsChecked(row);
  for (int column = 0; column < columnCount() && column < static_cast<int>(cells.cells.size()); ++column) {
    auto* item = this->item(row, column);
    if (!item) {
      item = new QTableWidgetItem;
      setItem(row, column, item);
    }
    // Only column 0 is user-checkable, and no cell is editable.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                   (column == 0 ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
    item->setText(Q(cells.cells[column].text));
    item->setIcon(ListIcon(cells.cells[column].icon));
    item->setData(kIconRole, cells.cells[column].icon);
    // The ID goes on every cell, while RowId and RowOf read it from column 0 only.
    item->setData(kIdRole, Q(entry.ID));
    item->setToolTip(Hint(CellHint(list_, column, entry, categories_shown)));
    if (column == 0) {
      item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
      // kCheckedRole mirrors the state just set, so OnItemChanged later sees a change only when
      // the person toggles the box.
      item->setData(kCheckedRole, checked);
    }
  }
  quiet_ = false;
}

std::string CatalogueListView::RowId(int row) const {
  auto* cell = item(row, 0);
  // A row without a column-0 item gives an empty ID.
  return cell ? cell->data(kIdRole).toString().toStdString() : std::string();
}

int CatalogueListView::RowOf(const std::string& id) const {
  const QString wanted = Q(id);
  // Linear search by ID over column 0; it returns the first match, or -1 when no row holds the ID.
  for (int row = 0; row < rowCount(); ++row)
    if (auto* cell = item(row, 0); cell && cell->data(kIdRole).toString() == wanted) return row;
  return -1;
}

bool CatalogueListView::IsChecked(int row) const {
  auto* cell = item(row, 0);
  return cell && cell->checkState() == Qt::Checked;
}

void CatalogueListView::SetChecked(int row, bool checked) {
  auto* cell = item(row, 0);
  if (!cell) return;
  quiet_ = true;
  cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  cell->setData(kCheckedRole, checked);
  quiet_ = false;
}

int CatalogueListView::CellIcon(int row, int column) const {
  auto* cell = item(row, column);
  // Cells without an item report kIconNone.
  return cell ? cell->data(kIconRole).toInt() : kIconNone;
}

void CatalogueListView::OnItemChanged(QTableWidgetItem* item) {
  // Changes made by the view itself (quiet_) and changes in any column but 0 are dropped.
  if (quiet_ || item->column() != 0) return;
  const bool checked = item->checkState() == Qt::Checked;
  // itemChanged also fires for text, icon or data changes; comparing with the stored kCheckedRole
  // keeps only real tick flips.
  if (item->data(kCheckedRole).toBool() == checked) return;
  // Storing the new state is itself an item change, so quiet_ is raised to keep this call from
  // re-entering.
  quiet_ = true;
  item->setData(kCheckedRole, checked);
  quiet_ = false;
  emit rowChecked(item->row(), checked);
}

void CatalogueListView::contextMenuEvent(QContextMenuEvent* event) {
  // The row comes from the pointer's position mapped into the viewport; a click below the last row
  // gives -1.
  const int row = rowAt(viewport()->mapFromGlobal(event->globalPos()).y());
  if (row < 0) return;  // no row under the pointer: no menu
  // The row is selected first, so handlers of popupRequested see it as the current selection.
  selectRow(row);
  emit popupRequested(row, event->globalPos());
}

// ---- ListSection

ListSection::ListSection(int list, bool with_filters, bool with_add, QWidget* parent) : QWidget(parent), list_(list) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* controls = new QHBoxLayout;
  controls->setSpacing(6);
  // Without filters, status_ and category_ stay null; Filter, SetCategories, ShowCategoryBox,
  // SetStatusItems and has_filters all test for that.
  if (with_filters) {
    status_ = new QComboBox(this);
    status_->setObjectName("ComboSt");
    status_->setMinimumWidth(110);
    category_ = new QComboBox(this);
    category_->setObjectName("ComboCat");
    // The box is editable so a person can type a category; NoInsert keeps typed text from being
    // added as a new item.
    category_->setEditable(true);
    category_->setInsertPolicy(QComboBox::NoInsert);
    category_->setCompleter(nullptr);  // the box completes by itself
    category_->setMinimumWidth(170);
    controls->addWidget(status_);
    controls->addWidget(category_);
    // quiet_ suppresses these signals while the section itself repopulates the boxes.
    connect(status_, &QComboBox::currentIndexChanged, this, [this] {
      if (!quiet_) emit filterChanged();
    });
    connect(category_, &QComboBox::editTextChanged, this, [this](const QString& text) {
      if (!quiet_) emit categoryEdited(text);
    });
  }
  search_ = new QLineEdit(this);
  search_->setObjectName("Search");
  search_->setClearButtonEnabled(true);
  search_->setMinimumWidth(160);
  controls->addWidget(search_, 1);
  connect(search_, &QLineEdit::textChanged, this, [this] {
    if (!quiet_) emit filterChanged();
  });
  select_caption_ = new QLabel(this);
  select_ = new QLabel("0", this);
  select_->setObjectName("Select");
  select_->setMinimumWidth(28);
  QFont bold = select_->font();
  bold.setBold(true);
  select_->setFont(bold);
  controls->addWidget(select_caption_);
  controls->addWidget(select_);
  if (with_add) {
    add_ = new QPushButton(this);
    add_->setObjectName("Add");
    controls->addWidget(add_);
  }
  layout->addLayout(controls);
  view_ = new CatalogueListView(list, this);
  layout->addWidget(view_, 1);
  // Retranslate sets the texts first. SetStatusItems(false) then fills the status box without the
  // installed choice, and SetCategories({}) leaves only the leading caption item.
  Retranslate();
  SetStatusItems(false);
  SetCategories({});
}

PageFilter ListSection::Filter() const {
  PageFilter filter;
  // currentIndex is -1 on an empty box, so it is clamped to 0.
  if (status_) filter.status = std::max(0, status_->currentIndex());
  // The category is the box's visible text, which may be typed text or the leading caption.
  if (category_) filter.category = category_->currentText().toStdString();
  filter.search = search_->text().toStdString();
  return filter;
}

void ListSection::SetCategories(std::vector<std::string> categories) {
  categories_ = std::move(categories);
  if (!category_) return;
  quiet_ = true;
  category_->clear();
  // Item 0 is always the rscat caption, so real categories start at index 1.
  category_->addItem(Q(rscat.Text()));
  for (const auto& category : categories_) category_->addItem(Q(category));
  category_->setCurrentIndex(0);
  quiet_ = false;
}

void ListSection::ShowCategoryBox(const CategoryBox& box, const QString& typed) {
  if (!category_) return;
  quiet_ = true;
  QLineEdit* edit = category_->lineEdit();
  // The cursor is saved before clear() so the person's typing position survives the refill;
  // without a line edit, the end of the typed text is used.
  const int cursor = edit ? edit->cursorPosition() : static_cast<int>(typed.size());
  category_->clear();
  for (const auto& item : box.items) category_->addItem(Q(item));
  if (box.select) {
    // When box.select holds a value, index 1 becomes current and the edit shows that value.
    category_->setCurrentIndex(1);
    category_->setEditText(Q(*box.select));
  } else {
    // Otherwise no item is current and the typed text is put back, with the cursor clamped to its
    // length; a cursor at 7 with five typed characters lands at 5.
    category_->setCurrentIndex(-1);
    category_->setEditText(typed);
    if (edit) edit->setCursorPosition(std::min(cursor, static_cast<int>(typed.size())));
  }
  quiet_ = false;
}

void ListSection::SetStatusItems(bool with_installed) {
  if (!status_) return;
  quiet_ = true;
  // The current index is kept when the new list still has it; index 4 in a four-item list falls
  // back to 0.
  const int index = status_->currentIndex();
  status_->clear();
  for (const auto& item : StatusItems(with_installed)) status_->addItem(Q(item));
  status_->setCurrentIndex(index >= 0 && index < status_->count() ? index : 0);
  quiet_ = false;
}

void ListSection::SetCount(int count) { select_->setText(QString::number(count)); }

void ListSection::Retranslate() {
  select_caption_->setText(Q(rsselectedcount.Text()));
  if (add_) {
    add_->setText(Q(rsadd.Text()));
    // A disabled Add button explains itself through the rsnotbuilt tip; an enabled one keeps its
    // tip unchanged.
    if (!add_->isEnabled()) add_->setToolTip(Q(rsnotbuilt.Text()));
  }
  // Lists with a page word get a placeholder that names it; the others get the generic rssearchiso
  // text.
  const std::string word = PageWord(list_);
  if (!word.empty())
    search_->setPlaceholderText(Q(FormatRs(rssearchingiso, "%s", {word}, "search your " + word + " ISO")));
  else
    search_->setPlaceholderText(Q(rssearchiso.Text()));
  search_->setToolTip(search_->placeholderText());
  // More than four items is taken to mean the installed choice is present, so the rebuild keeps
  // the same set of items.
  if (status_) SetStatusItems(status_->count() > 4);
  if (category_ && category_->count() > 0) {
    // The box's first item, "Category", in the new language; the choice stays.
    quiet_ = true;
    category_->setItemText(0, Q(rscat.Text()));
    quiet_ = false;
  }
  view_->RetranslateColumns();
}

}  // namespace velmo::gui
