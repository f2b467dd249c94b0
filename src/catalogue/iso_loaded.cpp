// CFG/iso_loaded.xml: the images assigned to entries, their own names and help texts.

#include <unordered_map>

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/state_document.h"
#include "catalogue/state_files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// An empty path counts as absent, and an error from fs::exists is kept in ec, so an unreadable
// path reads as missing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::path(path), ec);
}

// Steps applied to one entry from one element; true when the element is left without
// anything worth keeping.
bool ApplyElement(AppContext& ctx, const pugi::xml_node& element, Software& entry) {
  // A missing child gives "" through child_value, so every field below treats an empty text as not
  // set.
  std::string name = element.child("name").child_value();
  std::string help = element.child("TextHelp").child_value();
  std::string name_iso = element.child("nameIso").child_value();
  std::string path_iso = element.child("pathIso").child_value();
  std::string version = element.child("version").child_value();

  // An element's own name overrides the catalogue's name; an empty one keeps it.
  if (!name.empty()) entry.Name = name;
  // An element without an own help text (an assignment alone) leaves the catalogue's:
  // only an entry that has none shows its name.
  if (!help.empty())
    entry.TextHelp = help;
  else if (entry.TextHelp.empty())
    entry.TextHelp = entry.Name;
  if (!name_iso.empty()) {
    entry.NameISO = name_iso;
    // An image moved into the program's own ISO folder is still found there.
    std::string iso_folder = (ctx.program_folder / "ISO").string() + "/";
    // The stored folder and file name are joined by plain concatenation, so pathIso only finds the
    // file when it ends in a separator, as iso_folder does.
    if (FileExists(path_iso + name_iso)) {
      entry.IsoFile = name_iso;
      entry.IsoPath = path_iso;
      entry.IsoVersion = version;
    } else if (FileExists(iso_folder + name_iso)) {
      entry.IsoFile = name_iso;
      entry.IsoPath = iso_folder;
      entry.IsoVersion = version;
    }
  }
  // pathIso and version alone do not count, so an element holding only those is reported empty and
  // gets removed by the caller.
  return name_iso.empty() && name.empty() && help.empty();
}

}  // namespace

// Applies every "software" element of the state file to the entries with its ID, drops elements
// left with nothing worth keeping, and saves only after such a removal.
void MergeIsoLoaded(AppContext& ctx, SoftwareList& entries) {
  fs::path file = ctx.cfg() / kIsoLoadedFile;
  std::error_code ec;
  if (entries.empty() || !fs::exists(file, ec)) return;
  pugi::xml_document doc;
  // Any read result other than kRead leaves the entries unchanged.
  if (ReadStateDocument(ctx, file, doc) != StateRead::kRead) return;

  // A multimap, since several entries may share one ID and each of them gets the element applied.
  std::unordered_multimap<std::string, Software*> by_id;
  for (Software& e : entries) by_id.emplace(e.ID, &e);

  bool removed = false;
  pugi::xml_node root = doc.document_element();
  for (pugi::xml_node element = root.first_child(); element;) {
    // The next sibling is taken before a possible removal, so the walk continues past a removed
    // node.
    pugi::xml_node next = element.next_sibling();
    if (element.type() == pugi::node_element && std::string_view(element.name()) == "software") {
      auto [first, last] = by_id.equal_range(FirstAttributeText(element));
      bool empty = false;
      // `empty` holds the last entry's answer, but ApplyElement's result depends only on the
      // element's texts, so every entry gives the same one.
      for (auto it = first; it != last; ++it) empty = ApplyElement(ctx, element, *it->second);
      // An element whose ID matches no entry is kept, even when empty.
      if (first != last && empty) {
        root.remove_child(element);
        removed = true;
      }
    }
    element = next;
  }
  if (removed) SaveStateDocument(ctx, file, doc);
}

// Wraps one entry in a one-element list, merges it, and returns the merged copy.
Software MergeIsoLoaded(AppContext& ctx, Software entry) {
  SoftwareList one{std::move(entry)};
  MergeIsoLoaded(ctx, one);
  return std::move(one.front());
}

namespace {

// Finds or creates the element for the entry's ID, sets each named child text, and saves; a null
// root from LoadStateDocument stops before any write.
bool StoreChildren(AppContext& ctx, const Software& entry,
                   std::initializer_list<std::pair<const char*, const std::string*>> children) {
  fs::path file = ctx.cfg() / kIsoLoadedFile;
  pugi::xml_document doc;
  pugi::xml_node root = LoadStateDocument(ctx, file, doc);
  if (!root) return false;
  // The lookup is by the attribute named "ID", while merging and removal compare the element's
  // first attribute.
  pugi::xml_node element = root.find_child_by_attribute("software", "ID", entry.ID.c_str());
  if (!element) {
    element = root.append_child("software");
    element.append_attribute("ID").set_value(entry.ID.c_str());
  }
  for (const auto& [name, value] : children) SetChildText(element, name, *value);
  return SaveStateDocument(ctx, file, doc);
}

}  // namespace

bool StoreAssignment(AppContext& ctx, const Software& entry) {
  return StoreChildren(ctx, entry,
                       {{"nameIso", &entry.IsoFile}, {"pathIso", &entry.IsoPath}, {"version", &entry.IsoVersion}});
}

bool StoreNameAndHelp(AppContext& ctx, const Software& entry) {
  return StoreChildren(ctx, entry, {{"name", &entry.Name}, {"TextHelp", &entry.TextHelp}});
}

// Strips the assignment children from every element with the entry's ID and deletes an element
// left without name or help; a missing file counts as done, a damaged one as failure.
bool RemoveFromStateFile(AppContext& ctx, const fs::path& file, const Software& entry) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return true;
  pugi::xml_document doc;
  switch (ReadStateDocument(ctx, file, doc)) {
    case StateRead::kRead:
      break;
    case StateRead::kDamaged:
      return false;
    default:
      return true;  // nothing left to remove from
  }
  pugi::xml_node root = doc.document_element();
  bool changed = false;
  for (pugi::xml_node element = root.first_child(); element;) {
    pugi::xml_node next = element.next_sibling();
    if (element.type() == pugi::node_element && entry.ID == FirstAttributeText(element)) {
      for (const char* name : {"nameIso", "pathIso", "version"})
        while (element.remove_child(name)) changed = true;
      if (!*element.child("name").child_value() && !*element.child("TextHelp").child_value()) {
        root.remove_child(element);
        changed = true;
      }
    }
    element = next;
  }
  // Nothing changed means no write, and true.
  return !changed || SaveStateDocument(ctx, file, doc);
}

}  // namespace velmo
