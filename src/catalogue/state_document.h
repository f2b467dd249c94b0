#pragma once
// Helpers shared by the state-file writers.

#include <filesystem>
#include <string>

#include <pugixml.hpp>

namespace velmo {

struct AppContext;

// Reads `file` with the catalogue key; a missing or unreadable file gives a new
// document with the root "ISOs". Returns the root.
pugi::xml_node LoadStateDocument(AppContext& ctx, const std::filesystem::path& file, pugi::xml_document& doc);
bool SaveStateDocument(AppContext& ctx, const std::filesystem::path& file, const pugi::xml_document& doc);

// The first attribute's value ("ID" in every state file).
inline const char* FirstAttributeText(const pugi::xml_node& node) {
  pugi::xml_attribute first = node.first_attribute();
  return first ? first.value() : "";
}

// Sets the text of the first child `name`, appending the child when missing.
void SetChildText(pugi::xml_node parent, const char* name, const std::string& value);

}  // namespace velmo
