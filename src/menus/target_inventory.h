#pragma once
// The menu writers' view of a stick's inventory VELMO/software.xml: one record per
// installed image, in installation order, with the menu rules recorded for it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/software.h"

namespace velmo {

struct InventoryRecord {
  std::string ID;
  std::string Der;  // the derivation used in the build
  std::string nameIso;
  std::string nameXML;  // the catalogue file the entry came from
  std::string version;
  bool HasTipo = false;
  std::string tipo;
  // The PathMenuUSB, PathMenuEFI and CreaMenuGRUB2 elements in document order.
  std::vector<Rule> menu_rules;

  // The values of the menu rules named `name`, in order.
  std::vector<std::string> Values(const std::string& name) const;
};

// root + "VELMO/software.xml" (names matched ignoring case, as on the stick).
std::filesystem::path InventoryPath(const std::filesystem::path& root);
bool HasInventory(const std::filesystem::path& root);
// The records, or nothing when the file is missing or is not an inventory.
std::optional<std::vector<InventoryRecord>> ReadTargetInventory(const std::filesystem::path& root);

}  // namespace velmo
