#pragma once
// The per-user state files of CFG/, stored enciphered under the catalogue key:
// iso_loaded.xml (assigned images, own names and help texts) and the charger.xml layout
// (the selection of the last run, and saved selection lists).
//
// iso_loaded.xml: root "ISOs"; one "software" element with attribute "ID" per entry the
// user touched, with the children "nameIso", "pathIso" (folder ending with "/"),
// "version", "name" and "TextHelp", in any order.
//
// charger.xml: root "ISOs"; one "software" element per selected entry with the
// attributes "ID", "QIX_XML" (the entry's SourceFile), "size" (bytes, decimal) and, when a
// persistence size is set, "Persistence" (the size text) and "Overwrite" ("1"/"0").

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/software.h"

namespace velmo {

struct AppContext;

// Applies CFG/iso_loaded.xml to the entry: own name and help text (without an own help
// text the catalogue's stays, or the name stands for a missing one), and the assigned
// image when its file still exists (or has been moved into ProgramFolder/ISO/).
// Elements left with no image name, no name and no help text are removed and the file
// is written back.
Software MergeIsoLoaded(AppContext& ctx, Software entry);
// The same for a whole list with one read and at most one write.
void MergeIsoLoaded(AppContext& ctx, SoftwareList& entries);

// Record IsoFile, IsoPath and IsoVersion ("nameIso", "pathIso", "version") of the entry.
bool StoreAssignment(AppContext& ctx, const Software& entry);
// Record Name and TextHelp ("name", "TextHelp") of the entry.
bool StoreNameAndHelp(AppContext& ctx, const Software& entry);
// Removes "nameIso", "pathIso" and "version" from the entry's element in `file`, and the
// whole element when it then has neither a name nor a help text. A missing file is fine.
bool RemoveFromStateFile(AppContext& ctx, const std::filesystem::path& file, const Software& entry);

// One element of a charger.xml-layout file.
struct ChargerItem {
  std::string ID;
  std::string QIX_XML;  // the catalogue file the entry comes from
  std::int64_t size = 0;
  bool HasPersistence = false;
  std::string Persistence;
  bool Overwrite = false;
};

// Appends the entry (with the image size) unless its ID is already in the file.
bool AddToCharger(AppContext& ctx, const std::filesystem::path& file, const Software& entry, std::int64_t size);
// Writes a whole charger.xml-layout document for the list ("Save selected images list").
// Each element keeps "QIX_XML" so that loading the list finds its entries again; "size"
// is left out, loading measures the images anew.
bool WriteSelection(AppContext& ctx, const std::filesystem::path& file, const SoftwareList& list);
// The elements of a charger.xml-layout file, in order; empty when the file is missing or
// cannot be deciphered.
std::vector<ChargerItem> ReadCharger(AppContext& ctx, const std::filesystem::path& file);

}  // namespace velmo
