/*
 * Builds what the catalogue pages show: each list's columns, an entry's row cells and hover hints,
 * the status and category filters, and the search over every page. LayoutOf fixes the column count
 * that MakeRow sizes its cells by, and CellHint maps the Windows list's columns through
 * LogicalColumn so one switch serves every list. ApplyFilter returns positions in the page's list
 * rather than copies, so callers read the entries through them. Texts come from resource strings,
 * and multi-line hints are joined with CR LF.
 */
#include "catalogue/catalogue_view.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "app/ascii_text.h"
#include "app/format.h"
#include "catalogue/catalogue_view_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

const char* const kCrLf = "\r\n";

// Both sides go through LowerCase, so texts that differ only in ASCII letter case compare equal.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) { return LowerCase(a) == LowerCase(b); }

// The size test comes first, so a prefix longer than the text never matches.
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// No separator after the last line: {"a", "b"} gives "a\r\nb", and an empty list gives "".
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += kCrLf;
    text += lines[i];
  }
  return text;
}

// The date column of the Useful software list: the file's local date and time.
std::string FileDate(const std::string& path) {
  // An error such as a missing file gives an empty date rather than an exception.
  std::error_code ec;
  auto written = fs::last_write_time(path, ec);
  if (ec) return {};
  // The file clock's epoch is not the system clock's: carry the distance from now over.
  auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  // Converted through the local time zone and written as day/month/year hours:minutes.
  std::time_t t = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &local);
  return text;
}

// A missing or unreadable file counts as size 0.
std::int64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

std::string LowerCase(const std::string& text) { return LowerAscii(text); }

// Every layout starts with the same five columns (name, image icon, path, size, version), so
// MakeRow fills cells 0 to 4 by position. The Windows list has seven columns and the others eight.
// Useful and Utility sort descending, and Extra sorts by column 7.
ListLayout LayoutOf(int list) {
  const std::string name = rscolname.Text(), path = rscolpath.Text(), size = rscolsize.Text(),
                    version = rscolversion.Text();
  ListLayout layout;
  switch (list) {
    case kListWindows:
      layout.columns = {{name, 238}, {"", 20}, {path, 145}, {size, 70}, {version, 80}, {"", 20}, {"", 0}};
      break;
    case kListExtra:
      layout.columns = {{name, 238}, {"", 20}, {path, 150}, {size, 70}, {version, 70}, {"", 20}, {"", 20}, {"", 0}};
      layout.sort_column = 7;
      break;
    case kListUseful:
      layout.columns = {{name, 210},   {"", 20}, {path, 120}, {size, 90},
                        {version, 90}, {"", 20}, {"", 20},    {rscoldate.Text(), 0}};
      layout.ascending = false;
      break;
    default:
      layout.columns = {{name, 238},   {"", 20}, {path, 145}, {size, 70},
                        {version, 70}, {"", 20}, {"", 20},    {"", list == kListAntivirus ? 47 : 49}};
      layout.ascending = list != kListUtility;
      break;
  }
  return layout;
}

// The Windows list has no download-link column, so its columns 5 and 6 stand for logical 6 (home
// page) and 7 (installed). For example, column 6 of the Windows list takes hint case 7.
int LogicalColumn(int list, int column) {
  if (list == kListWindows && (column == 5 || column == 6)) return column + 1;
  return column;
}

// The cell count comes from LayoutOf, so cells[7] exists only outside the Windows list. The
// Windows branch returns before it would touch that cell.
CatalogueRow MakeRow(int list, const Software& entry) {
  CatalogueRow row;
  row.id = entry.ID;
  const size_t columns = LayoutOf(list).columns.size();
  row.cells.resize(columns);
  row.cells[0].text = entry.Name;
  // Path and size are filled only when the entry has an image path. The size is read from the file
  // each time a row is made.
  if (!entry.IsoPath.empty()) {
    row.cells[1].icon = kIconImage;
    row.cells[2].text = entry.ImagePath();
    row.cells[3].text = FormatSize(FileSize(entry.ImagePath()));
  } else {
    row.cells[1].icon = kIconNoImage;
  }
  row.cells[4].text = entry.Version;
  if (list == kListWindows) {
    row.cells[5].icon = kIconHome;
    if (entry.Installed) row.cells[6].icon = kIconInstalled;
    return row;
  }
  row.cells[5].icon = entry.LinkDownload.empty() ? kIconNoLink : kIconLink;
  row.cells[6].icon = kIconHome;
  // In the Useful list, cell 7 carries the file's date as text and may also carry the installed
  // icon.
  if (list == kListUseful && !entry.IsoPath.empty()) row.cells[7].text = FileDate(entry.ImagePath());
  if (entry.Installed) row.cells[7].icon = kIconInstalled;
  return row;
}

// Columns 1 to 4 share one hint. The image path is added only when IsoFile is set and the file
// exists on disk. Column 7 of an entry that is not installed gives an empty string.
std::string CellHint(int list, int column, const Software& entry, bool categories_shown) {
  std::vector<std::string> lines;
  auto add_categories = [&] {
    if (categories_shown && entry.HasCategory)
      for (const auto& category : entry.Categories) lines.push_back(category);
  };
  switch (LogicalColumn(list, column)) {
    case 0:
      lines = {rschangename.Text(), entry.Name};
      add_categories();
      lines.push_back(entry.TextHelp);
      break;
    case 1:
    case 2:
    case 3:
    case 4: {
      lines = {rsselectpath.Text(), entry.Name + " = " + entry.NameISO, "", rsafterselected.Text()};
      std::error_code ec;
      if (!entry.IsoFile.empty() && fs::is_regular_file(entry.ImagePath(), ec)) lines.push_back(entry.ImagePath());
      add_categories();
      lines.push_back(entry.TextHelp);
      break;
    }
    case 5:
      if (!entry.LinkDownload.empty()) {
        lines = {rsdownloadiso.Text(), entry.Name};
      } else {
        // The Windows wording is chosen when the derivate name contains "Win", matched with case.
        const bool windows = entry.Derivata.find("Win") != std::string::npos;
        lines = {rsmissinglink.Text(), windows ? rsthiscannotbeanerrorwindows.Text() : rsthiscannotbeanerror.Text(),
                 entry.Name};
      }
      break;
    case 6:
      lines = {rspageiso.Text(), entry.Name};
      break;
    case 7:
      if (entry.Installed) lines = {rsuninstalliso.Text(), entry.Name};
      break;
  }
  return Join(lines);
}

std::vector<std::string> StatusItems(bool with_installed) {
  std::vector<std::string> items = {rsstatus.Text(), rsavailable.Text(), rsunavailable.Text(), rsselected.Text()};
  if (with_installed) items.push_back(rsinstalled.Text());
  return items;
}

bool StatusMatches(int index, const Software& entry, bool selected) {
  switch (index) {
    case kStatusAvailable:
      return !entry.IsoPath.empty();
    case kStatusUnavailable:
      return entry.IsoPath.empty();
    case kStatusSelected:
      return selected;
    case kStatusInstalled:
      return entry.Installed;
    default:
      return true;
  }
}

// The category test applies only when filter.category is one of the page's categories. Any other
// value, such as the "all categories" item, lets every category through. A missing is_selected
// makes every entry count as not selected. The search is a case-insensitive substring of the name,
// and the result keeps the list's order.
std::vector<std::size_t> ApplyFilter(const SoftwareList& entries, const std::vector<std::string>& categories,
                                     const PageFilter& filter, const IsSelectedFn& is_selected) {
  const bool by_category = std::find(categories.begin(), categories.end(), filter.category) != categories.end();
  const std::string search = LowerCase(filter.search);
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Software& entry = entries[i];
    if (filter.status != kStatusAll && !StatusMatches(filter.status, entry, is_selected && is_selected(entry.ID)))
      continue;
    if (by_category &&
        std::find(entry.Categories.begin(), entry.Categories.end(), filter.category) == entry.Categories.end())
      continue;
    if (!search.empty() && LowerCase(entry.Name).find(search) == std::string::npos) continue;
    kept.push_back(i);
  }
  return kept;
}

// Distinct categories are taken in first-seen order, with duplicates found by exact text. The
// stable sort then orders them ignoring case, so names that differ only in case keep the order in
// which they were first seen.
std::vector<std::string> PageCategories(const SoftwareList& entries) {
  std::vector<std::string> categories;
  for (const auto& entry : entries)
    for (const auto& category : entry.Categories)
      if (std::find(categories.begin(), categories.end(), category) == categories.end()) categories.push_back(category);
  std::stable_sort(categories.begin(), categories.end(),
                   [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
  return categories;
}

// The box always begins with the "all categories" item. Empty text, that item's text, or a whole
// category name in any case lists every category. Otherwise only the categories that start with
// the typed text are listed. When exactly one matches (two items in all), it is preselected.
CategoryBox CategoryChanged(const std::string& typed, const std::vector<std::string>& categories) {
  CategoryBox box;
  box.items.push_back(rscat.Text());
  const bool everything = typed.empty() || EqualsIgnoringCase(typed, rscat.Text()) ||
                          std::any_of(categories.begin(), categories.end(),
                                      [&](const std::string& c) { return EqualsIgnoringCase(c, typed); });
  if (everything) {
    box.items.insert(box.items.end(), categories.begin(), categories.end());
    return box;
  }
  for (const auto& category : categories)
    if (StartsWithIgnoringCase(category, typed)) box.items.push_back(category);
  if (box.items.size() == 2) box.select = box.items[1];
  return box;
}

// The Useful list and any unknown index give an empty word.
std::string PageWord(int list) {
  switch (list) {
    case kListAntivirus:
      return "antivirus";
    case kListUtility:
      return "utility";
    case kListLinux:
      return "linux";
    case kListWindows:
      return "windows";
    case kListExtra:
      return "extra";
    default:
      return {};
  }
}

// The pages are walked in Page order, and the headers are indexed in that same order. A page with
// no match adds no header. The first line counts the matches over every page, followed by an empty
// line, and each page's group ends with an empty line. Empty text matches every name.
std::vector<std::string> GlobalSearch(CatalogueLists& lists, const std::string& text) {
  static const char* const headers[kCatalogueLists] = {"--- Antivirus ---", "--- Utility ---",
                                                       "--- Linux ---",     "--- Windows ---",
                                                       "--- Extra ---",     "--- Useful softwares ---"};
  const std::string search = LowerCase(text);
  std::vector<std::string> body;
  int found = 0;
  for (int list = 0; list < kCatalogueLists; ++list) {
    std::vector<std::string> names;
    for (const auto& entry : *lists.Page(list))
      if (LowerCase(entry.Name).find(search) != std::string::npos) names.push_back(entry.Name);
    if (names.empty()) continue;
    found += static_cast<int>(names.size());
    body.push_back(headers[list]);
    body.insert(body.end(), names.begin(), names.end());
    body.push_back("");
  }
  std::vector<std::string> lines = {FormatRs(rsfoundiso, "%d %s", {std::to_string(found), search},
                                             "Found " + std::to_string(found) + " software searching: " + search),
                                    ""};
  lines.insert(lines.end(), body.begin(), body.end());
  return lines;
}

}  // namespace velmo
