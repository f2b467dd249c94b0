#pragma once
// Helpers shared by the state-file writers.

#include <filesystem>
#include <string>

#include <pugixml.hpp>

namespace velmo {

struct AppContext;

// kDamaged: the file is damaged and could not be moved; nothing may replace it.
enum class StateRead { kMissing, kRead, kSetAside, kDamaged };

// Reads a state file (iso_loaded.xml, charger.xml, a saved selection list) with the
// catalogue key. A file that exists but does not read whole (enciphered under another
// key, a damaged line, not a document) is moved to its name + ".bak" with a warning to
// the person and a log line before anything can be written over it, and counts as
// missing from then on. An empty file is simply missing.
StateRead ReadStateDocument(AppContext& ctx, const std::filesystem::path& file, pugi::xml_document& doc);

// ReadStateDocument, and a new document with the root "ISOs" when there is none.
// Returns the root; a null node when a damaged file stays in place (do not write then).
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
