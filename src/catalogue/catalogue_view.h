#pragma once
// What the catalogue pages of the main window show, apart from the widgets: the column
// layout of each list, the cells of a row (texts and icons), the pointer hints over the
// cells, the status and category filters with the category box's prefix completion, and
// the global search into the report pane. The window draws what these return; nothing
// here touches a widget, so the command line and the tests use them as they are.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_lists.h"

namespace velmo {

// The six catalogue lists, in the order of CatalogueLists::Page. The Extra page holds
// two of them: ListExtra and the Useful software list ListSoftEng.
enum CatalogueList : int {
  kListAntivirus = 0,
  kListUtility = 1,
  kListLinux = 2,
  kListWindows = 3,
  kListExtra = 4,
  kListUseful = 5,
};
inline constexpr int kCatalogueLists = 6;

// Indices of the window's image list IconList that rows use.
enum RowIcon : int {
  kIconNone = -1,
  kIconNoImage = 1,    // column 1: no image assigned
  kIconLink = 2,       // column 5: download link present
  kIconInstalled = 3,  // column 7: installed on the target
  kIconHome = 4,       // column 6: home page
  kIconNoLink = 5,     // column 5: no download link
  kIconImage = 6,      // column 1: image assigned
};

struct ColumnLayout {
  std::string caption;
  int width = 0;  // pixels; 0 = the last column takes what is left
};

struct ListLayout {
  std::vector<ColumnLayout> columns;
  int sort_column = 0;
  bool ascending = true;
};

ListLayout LayoutOf(int list);

// The meaning of a column of `list`: the Windows list has no download-link column, so
// its columns 5 and 6 are the home page (6) and the installed mark (7) of the others.
int LogicalColumn(int list, int column);

struct RowCell {
  std::string text;
  int icon = kIconNone;
};

// AddRow: one row bound to an entry. cells[0].text is the caption (Name).
struct CatalogueRow {
  std::string id;
  std::vector<RowCell> cells;
};

CatalogueRow MakeRow(int list, const Software& entry);

// The pointer hint of a cell (lines joined with CR LF); empty when the cell has none.
// `categories_shown`: the list's page has a category box.
std::string CellHint(int list, int column, const Software& entry, bool categories_shown);

// The status filter: "Status" (0, no filter), "Available", "Unavailable", "Selected"
// and, when a target is chosen, "Installed".
enum StatusFilter : int {
  kStatusAll = 0,
  kStatusAvailable = 1,
  kStatusUnavailable = 2,
  kStatusSelected = 3,
  kStatusInstalled = 4,
};
std::vector<std::string> StatusItems(bool with_installed);
// ComboStatus.
bool StatusMatches(int index, const Software& entry, bool selected);

struct PageFilter {
  int status = kStatusAll;
  std::string category;  // the category box's text
  std::string search;    // the search field's text
};

using IsSelectedFn = std::function<bool(const std::string& id)>;

// ApplyFilter: the positions in `entries` of the entries the page shows, in list order.
// The category counts only when it equals one of `categories` exactly; the search text
// is compared with the names without regard to case.
std::vector<std::size_t> ApplyFilter(const SoftwareList& entries, const std::vector<std::string>& categories,
                                     const PageFilter& filter, const IsSelectedFn& is_selected);

// The distinct categories of a page (exact text compare), sorted without regard to case.
std::vector<std::string> PageCategories(const SoftwareList& entries);

// CategoryChanged: what the category box holds after the person typed `typed`. items[0]
// is "Category"; `select` is the one category left, which becomes the box's text.
struct CategoryBox {
  std::vector<std::string> items;
  std::optional<std::string> select;
};
CategoryBox CategoryChanged(const std::string& typed, const std::vector<std::string>& categories);

// The word of each list in "search your %s ISO" ("antivirus", ..., "extra"); the Useful
// software list has none.
std::string PageWord(int list);

// "Search in every catalogue" (the window's search field): the report lines for the names
// containing `text` (all names when it is empty), per catalogue, the count line first.
std::vector<std::string> GlobalSearch(CatalogueLists& lists, const std::string& text);

// Lower-cases ASCII letters (names are compared this way in every filter).
std::string LowerCase(const std::string& text);

}  // namespace velmo
