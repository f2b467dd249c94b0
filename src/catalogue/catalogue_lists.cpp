/*
 * Maps catalogue file names and IDs to the six software lists of CatalogueLists, which Page also
 * indexes in a fixed order.
 */
#include "catalogue/catalogue_lists.h"

#include <algorithm>

#include "app/ascii_text.h"
#include "catalogue/catalogue_files.h"

namespace velmo {

namespace {
bool SameFile(const std::string& a, const char* b) { return EqualsNoCase(a, b); }
}  // namespace

// Five file names must match exactly, ignoring case. The useful list matches any name containing
// "QIX_SOF", case-sensitively. Any other name, such as QIX_TLS.xml, gives null.
SoftwareList* CatalogueLists::ListFor(const std::string& source_file) {
  if (SameFile(source_file, kAntivirusCatalogue)) return &antivirus;
  if (SameFile(source_file, kUtilityCatalogue)) return &utility;
  if (SameFile(source_file, kLinuxCatalogue)) return &linux;
  if (SameFile(source_file, kWindowsCatalogue)) return &windows;
  if (SameFile(source_file, kExtraCatalogue)) return &extra;
  if (source_file.find("QIX_SOF") != std::string::npos) return &useful;
  return nullptr;
}

// Returns the first entry with this ID in the file's list. It returns null when the file maps to
// no list or the ID is absent.
Software* CatalogueLists::Find(const std::string& id, const std::string& source_file) {
  SoftwareList* list = ListFor(source_file);
  if (!list) return nullptr;
  for (auto& entry : *list)
    if (entry.ID == id) return &entry;
  return nullptr;
}

// Walks the pages in Page order, so an ID present in two lists resolves to the earlier page.
Software* CatalogueLists::FindAnywhere(const std::string& id) {
  for (int page = 0; page < kPages; ++page)
    for (auto& entry : *Page(page))
      if (entry.ID == id) return &entry;
  return nullptr;
}

// Indices 0 to 5 run antivirus, utility, linux, windows, extra, useful; any other index gives
// null.
SoftwareList* CatalogueLists::Page(int index) {
  switch (index) {
    case 0:
      return &antivirus;
    case 1:
      return &utility;
    case 2:
      return &linux;
    case 3:
      return &windows;
    case 4:
      return &extra;
    case 5:
      return &useful;
    default:
      return nullptr;
  }
}

}  // namespace velmo
