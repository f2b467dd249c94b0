#pragma once
// Reads an INI file as the ordered list of its "Section/Key=value" entries, whatever
// the spacing around "=", so tests can compare a settings file whole.

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

std::vector<std::string> IniEntries(const std::filesystem::path& file);

}  // namespace velmo
