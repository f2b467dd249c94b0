/*
 * Checks the functions that lay out and fill the catalogue lists: per-list column layouts, the
 * cells and hints of one row, the status, category and search filters, and the search across all
 * catalogues. Rows and hints are built from Software entries; the size and date cells of an
 * assigned image come from a file on disk, so one test creates a real file. The filter tests show
 * how PageCategories, ApplyFilter and CategoryChanged treat the text of the category box, and
 * GlobalSearch groups matches by catalogue.
 */
#include "catalogue/catalogue_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/format.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// HasCategory is set exactly when categories are given.
Software Entry(const std::string& id, const std::string& name, std::vector<std::string> categories = {}) {
  Software s;
  s.ID = id;
  s.Name = name;
  s.Categories = std::move(categories);
  s.HasCategory = !s.Categories.empty();
  return s;
}

// Each case gives a list's column count, last column width, sort column and direction. The Windows
// list has seven columns and the others eight; Extra sorts on column 7 and the rest on column 0;
// Utility and Useful sort descending.
TEST(CatalogueViewTest, LayoutsDifferInWidthsAndSorting) {
  struct Case {
    int list;
    size_t columns;
    int last_width;
    int sort_column;
    bool ascending;
  } cases[] = {
      {kListAntivirus, 8, 47, 0, true}, {kListUtility, 8, 49, 0, false}, {kListLinux, 8, 49, 0, true},
      {kListWindows, 7, 0, 0, true},    {kListExtra, 8, 0, 7, true},     {kListUseful, 8, 0, 0, false},
  };
  for (const auto& c : cases) {
    ListLayout layout = LayoutOf(c.list);
    ASSERT_EQ(layout.columns.size(), c.columns) << c.list;
    EXPECT_EQ(layout.columns.back().width, c.last_width) << c.list;
    EXPECT_EQ(layout.sort_column, c.sort_column) << c.list;
    EXPECT_EQ(layout.ascending, c.ascending) << c.list;
    EXPECT_EQ(layout.columns[0].caption, "Name");
  }
  EXPECT_EQ(LayoutOf(kListUseful).columns.back().caption, "Date");
  EXPECT_EQ(LayoutOf(kListWindows).columns[4].width, 80);
}

TEST(CatalogueViewTest, RowIconsAndTexts) {
  TempDir dir;
  const fs::path image = dir.path() / "live.iso";
  std::ofstream(image).close();
  // The file is given 1536 bytes, so the size cell can be compared with FormatSize(1536).
  fs::resize_file(image, 1536);

  Software assigned = Entry("a", "Assigned");
  // IsoPath keeps its trailing slash; joined with IsoFile it gives the same text as
  // image.string(), which the path cell must show.
  assigned.IsoPath = dir.path().string() + "/";
  assigned.IsoFile = "live.iso";
  assigned.Version = "1.0";
  assigned.LinkDownload = "https://example.org/live.iso";
  assigned.Installed = true;
  // On the Linux list the eight cells are the name, image icon, path, size, version, download link
  // icon, home icon and installed mark.
  CatalogueRow row = MakeRow(kListLinux, assigned);
  ASSERT_EQ(row.cells.size(), 8u);
  EXPECT_EQ(row.cells[0].text, "Assigned");
  EXPECT_EQ(row.cells[1].icon, kIconImage);
  EXPECT_EQ(row.cells[2].text, image.string());
  EXPECT_EQ(row.cells[3].text, FormatSize(1536));
  EXPECT_EQ(row.cells[4].text, "1.0");
  EXPECT_EQ(row.cells[5].icon, kIconLink);
  EXPECT_EQ(row.cells[6].icon, kIconHome);
  EXPECT_EQ(row.cells[7].icon, kIconInstalled);

  // Without an image or a link; on the Windows list the home page moves to column 5
  // and the installed mark to column 6.
  Software bare = Entry("b", "Bare");
  bare.Installed = true;
  row = MakeRow(kListUtility, bare);
  EXPECT_EQ(row.cells[1].icon, kIconNoImage);
  EXPECT_TRUE(row.cells[2].text.empty());
  EXPECT_TRUE(row.cells[3].text.empty());
  EXPECT_EQ(row.cells[5].icon, kIconNoLink);
  row = MakeRow(kListWindows, bare);
  ASSERT_EQ(row.cells.size(), 7u);
  EXPECT_EQ(row.cells[5].icon, kIconHome);
  EXPECT_EQ(row.cells[6].icon, kIconInstalled);
  // LogicalColumn maps a shown Windows column to the numbering of the eight-column lists (5 to 6,
  // 6 to 7); the Linux list keeps 6 as 6.
  EXPECT_EQ(LogicalColumn(kListWindows, 5), 6);
  EXPECT_EQ(LogicalColumn(kListWindows, 6), 7);
  EXPECT_EQ(LogicalColumn(kListLinux, 6), 6);

  // The Useful software list dates the assigned file.
  assigned.Installed = false;
  row = MakeRow(kListUseful, assigned);
  // Only the length of the date is checked, since its value comes from the file's time on disk.
  EXPECT_EQ(row.cells[7].text.size(), std::string("DD/MM/YYYY hh:mm").size());
  EXPECT_EQ(row.cells[7].icon, kIconNone);
}

TEST(CatalogueViewTest, HintsPerColumn) {
  // Each hint starts with the column's prompt and the name. The category line follows only when
  // the last argument is true, and the help text comes last.
  Software e = Entry("w", "Win Thing", {"installer"});
  e.NameISO = "win*.iso";
  e.TextHelp = "help text";
  e.Derivata = "Windows_installer_DER";
  EXPECT_EQ(CellHint(kListWindows, 0, e, true),
            "Click here to change the name and the text help.\r\nWin Thing\r\ninstaller\r\nhelp text");
  EXPECT_EQ(CellHint(kListWindows, 0, e, false),
            "Click here to change the name and the text help.\r\nWin Thing\r\nhelp text");
  EXPECT_EQ(CellHint(kListLinux, 3, e, true),
            "Click here to select the ISO.\r\nWin Thing = win*.iso\r\n\r\nAfter selected the ISO, checking the "
            "CheckBox,\r\n you can choose more ISOs or built your VELMO unit\r\ninstaller\r\nhelp text");
  // Column 5 without a link: the Windows wording for Windows derivates.
  EXPECT_NE(CellHint(kListLinux, 5, e, true).find("Microsoft"), std::string::npos);
  e.Derivata = "Ubuntu_DER";
  EXPECT_EQ(CellHint(kListLinux, 5, e, true),
            "Missing link\r\nMissing link isn't an error becouse some ISO aren't directly downloadable!\r\nWin Thing");
  // Column 7 gives no hint while the entry is not installed, and the uninstall prompt once it is.
  EXPECT_EQ(CellHint(kListLinux, 7, e, true), "");
  e.Installed = true;
  EXPECT_EQ(CellHint(kListLinux, 7, e, true), "Click here to uninstall the ISO.\r\nWin Thing");
  // Windows column 6 is the installed mark.
  EXPECT_EQ(CellHint(kListWindows, 6, e, true), "Click here to uninstall the ISO.\r\nWin Thing");
}

TEST(CatalogueViewTest, StatusFilterCases) {
  // Available keeps entries with an IsoPath and Unavailable those without. Selected follows the
  // selected flag, Installed follows the Installed field, and an index outside these (here 9)
  // keeps the entry.
  Software with_image = Entry("i", "Image");
  with_image.IsoPath = "/images/";
  Software installed = Entry("n", "Installed");
  installed.Installed = true;
  struct Case {
    int index;
    const Software* entry;
    bool selected;
    bool kept;
  } cases[] = {
      {kStatusAll, &installed, false, true},           {kStatusAvailable, &with_image, false, true},
      {kStatusAvailable, &installed, false, false},    {kStatusUnavailable, &installed, false, true},
      {kStatusUnavailable, &with_image, false, false}, {kStatusSelected, &installed, true, true},
      {kStatusSelected, &with_image, false, false},    {kStatusInstalled, &installed, false, true},
      {kStatusInstalled, &with_image, true, false},    {9, &with_image, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusMatches(c.index, *c.entry, c.selected), c.kept) << c.index << " " << c.entry->Name;
  // Without the installed choice the status box has four items; with it, Installed is the last
  // item.
  EXPECT_EQ(StatusItems(false).size(), 4u);
  EXPECT_EQ(StatusItems(true).back(), "Installed");
}

TEST(CatalogueViewTest, FilterCombinesStatusCategoryAndSearch) {
  // The category must match one of the page's categories exactly, so 'Server' and the 'Category'
  // placeholder leave the list unfiltered. The search text matches names regardless of case.
  SoftwareList entries = {Entry("1", "Alpha LIVE", {"live"}), Entry("2", "beta live", {"live", "server"}),
                          Entry("3", "Gamma", {"server"})};
  entries[1].IsoPath = "/x/";
  const auto categories = PageCategories(entries);
  ASSERT_EQ(categories, (std::vector<std::string>{"live", "server"}));
  auto selected = [](const std::string& id) { return id == "3"; };
  auto kept = [&](const PageFilter& f) { return ApplyFilter(entries, categories, f, selected); };
  EXPECT_EQ(kept({}), (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(kept({kStatusAll, "", "Live"}), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(kept({kStatusAll, "server", ""}), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(kept({kStatusAll, "Server", ""}), (std::vector<size_t>{0, 1, 2}));  // not a category: no filter
  EXPECT_EQ(kept({kStatusAll, "Category", ""}), (std::vector<size_t>{0, 1, 2}));
  // All three conditions must hold: only entry 1 has an IsoPath, the live category and 'live' in
  // its name.
  EXPECT_EQ(kept({kStatusAvailable, "live", "live"}), (std::vector<size_t>{1}));
  EXPECT_EQ(kept({kStatusSelected, "", ""}), (std::vector<size_t>{2}));
}

TEST(CatalogueViewTest, CategoryCompletion) {
  // The list always starts with the Category placeholder. Empty text, the placeholder in any case,
  // or a full category name lists every category, and a prefix matched regardless of case narrows
  // the list. select is set only when exactly one category remains.
  const std::vector<std::string> categories = {"Linux live", "linux server", "rescue"};
  struct Case {
    const char* typed;
    std::vector<std::string> items;
    std::optional<std::string> select;
  } cases[] = {
      {"", {"Category", "Linux live", "linux server", "rescue"}, {}},
      {"CATEGORY", {"Category", "Linux live", "linux server", "rescue"}, {}},
      {"LINUX SERVER", {"Category", "Linux live", "linux server", "rescue"}, {}},
      {"lin", {"Category", "Linux live", "linux server"}, {}},
      {"linux l", {"Category", "Linux live"}, "Linux live"},
      {"x", {"Category"}, {}},
  };
  for (const auto& c : cases) {
    CategoryBox box = CategoryChanged(c.typed, categories);
    EXPECT_EQ(box.items, c.items) << c.typed;
    EXPECT_EQ(box.select, c.select) << c.typed;
  }
}

TEST(CatalogueViewTest, GlobalSearchPerCatalogue) {
  // The heading counts matches over all lists and repeats the search text in lower case. Each
  // catalogue with a match gets a '--- name ---' section ending with a blank line, and the Windows
  // list, with no match, gets no section.
  CatalogueLists lists;
  lists.linux = {Entry("1", "Debian Live"), Entry("2", "Fedora")};
  lists.useful = {Entry("3", "Live USB tool")};
  lists.windows = {Entry("4", "Windows 11")};
  EXPECT_EQ(GlobalSearch(lists, "LIVE"),
            (std::vector<std::string>{"Found 2 software searching: live", "", "--- Linux ---", "Debian Live", "",
                                      "--- Useful softwares ---", "Live USB tool", ""}));
  // An empty search matches all four entries.
  EXPECT_EQ(GlobalSearch(lists, "").front(), "Found 4 software searching: ");
  // With no match only the heading and a blank line are returned.
  EXPECT_EQ(GlobalSearch(lists, "nothing"), (std::vector<std::string>{"Found 0 software searching: nothing", ""}));
}

}  // namespace
}  // namespace velmo
