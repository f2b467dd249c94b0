// The charger.xml layout: the selection of the last run and saved selection lists.

#include "app/context.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/state_document.h"
#include "catalogue/state_files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Writes the Persistence and Overwrite attributes only for an entry with a non-empty Persistence,
// so ReadCharger's HasPersistence stays false for every other entry; Overwrite is stored as "1" or
// "0".
void AppendPersistence(pugi::xml_node element, const Software& entry) {
  if (entry.Persistence.empty()) return;
  element.append_attribute("Persistence").set_value(entry.Persistence.c_str());
  element.append_attribute("Overwrite").set_value(entry.Overwrite ? "1" : "0");
}

}  // namespace

// Returns false when the state document yields no root. An entry whose ID already equals an
// element's FirstAttributeText returns true without saving, so duplicates are never added;
// otherwise the result is that of SaveStateDocument.
bool AddToCharger(AppContext& ctx, const fs::path& file, const Software& entry, std::int64_t size) {
  pugi::xml_document doc;
  pugi::xml_node root = LoadStateDocument(ctx, file, doc);
  if (!root) return false;
  for (pugi::xml_node element : root.children())
    if (element.type() == pugi::node_element && entry.ID == FirstAttributeText(element)) return true;
  pugi::xml_node element = root.append_child("software");
  element.append_attribute("ID").set_value(entry.ID.c_str());
  element.append_attribute("QIX_XML").set_value(entry.SourceFile.c_str());
  element.append_attribute("size").set_value(std::to_string(size).c_str());
  AppendPersistence(element, entry);
  return SaveStateDocument(ctx, file, doc);
}

// Builds a new ISOs document, so the saved file holds exactly `list`; no size attribute is
// written, so ReadCharger reports size 0 for these entries.
bool WriteSelection(AppContext& ctx, const fs::path& file, const SoftwareList& list) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ISOs");
  for (const Software& entry : list) {
    pugi::xml_node element = root.append_child("software");
    element.append_attribute("ID").set_value(entry.ID.c_str());
    element.append_attribute("QIX_XML").set_value(entry.SourceFile.c_str());
    AppendPersistence(element, entry);
  }
  return SaveStateDocument(ctx, file, doc);
}

std::vector<ChargerItem> ReadCharger(AppContext& ctx, const fs::path& file) {
  std::vector<ChargerItem> items;
  pugi::xml_document doc;
  // Any outcome other than kRead gives an empty list, the same as a file with no entries.
  if (ReadStateDocument(ctx, file, doc) != StateRead::kRead) return items;
  for (pugi::xml_node element : doc.document_element().children()) {
    if (element.type() != pugi::node_element) continue;
    ChargerItem item;
    item.ID = element.attribute("ID").value();
    item.QIX_XML = element.attribute("QIX_XML").value();
    // A missing or unparsable size reads as 0.
    item.size = element.attribute("size").as_llong(0);
    if (pugi::xml_attribute persistence = element.attribute("Persistence")) {
      item.HasPersistence = true;
      item.Persistence = persistence.value();
    }
    // Only the exact text "1" counts; a missing attribute gives false.
    item.Overwrite = std::string_view(element.attribute("Overwrite").value()) == "1";
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace velmo
