/*
 * Reads a stick's VELMO/software.xml with pugixml into InventoryRecords, one per "software" child
 * of the root element, in document order. Only the elements the menu writers use are kept; the
 * others are skipped. A missing file and one that fails to parse both give nullopt. Values filters
 * a record's menu rules by name.
 */
#include "menus/target_inventory.h"

#include <cstring>

#include <pugixml.hpp>

#include "menus/menu_text.h"

namespace velmo {

namespace fs = std::filesystem;

std::vector<std::string> InventoryRecord::Values(const std::string& name) const {
  std::vector<std::string> values;
  for (const Rule& r : menu_rules)
    if (r.Name == name) values.push_back(r.Value);
  return values;
}

fs::path InventoryPath(const fs::path& root) {
  return ResolveRulePath(root, "VELMO/software.xml").value_or(root / "VELMO" / "software.xml");
}

bool HasInventory(const fs::path& root) { return menus::FileExistsUnder(root, "VELMO/software.xml"); }

std::optional<std::vector<InventoryRecord>> ReadTargetInventory(const fs::path& root) {
  if (!HasInventory(root)) return std::nullopt;
  pugi::xml_document doc;
  // A file that does not parse is treated like a missing inventory.
  if (!doc.load_file(InventoryPath(root).c_str())) return std::nullopt;
  std::vector<InventoryRecord> records;
  for (pugi::xml_node node : doc.document_element().children("software")) {
    InventoryRecord r;
    // The ID is the first attribute whatever its name, so attribute order in the file matters; a
    // node without attributes gets an empty ID.
    r.ID = node.first_attribute().value();
    r.Der = node.attribute("Der").value();
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      const char* name = child.name();
      const char* value = child.child_value();
      if (std::strcmp(name, "nameIso") == 0) {
        r.nameIso = value;
      } else if (std::strcmp(name, "nameXML") == 0) {
        r.nameXML = value;
      } else if (std::strcmp(name, "version") == 0) {
        r.version = value;
      } else if (std::strcmp(name, "tipo") == 0) {
        // HasTipo tells a present but empty tipo from none at all.
        r.HasTipo = true;
        r.tipo = value;
      } else if (std::strcmp(name, "PathMenuUSB") == 0 || std::strcmp(name, "PathMenuEFI") == 0 ||
                 std::strcmp(name, "CreaMenuGRUB2") == 0) {
        // Only these three names are kept as rules, in document order, so repeated elements give
        // several rules.
        r.menu_rules.push_back({name, value});
      }
    }
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace velmo
