/*
 * Parses an INI file line by line into "Section/Key=value" strings in file order, trimming blanks
 * and dropping comments and lines without "=".
 */
#include "support/ini_entries.h"

#include <fstream>

namespace velmo {

namespace {
std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}
}  // namespace

std::vector<std::string> IniEntries(const std::filesystem::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string section;
  for (std::string line; std::getline(in, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Example: "  Lang = de " under "[Main]" gives "Main/Lang=de"; a pair before any section
    // header gives "/Lang=de", and a repeated key gives a second entry.
    out.push_back(section + "/" + Trim(line.substr(0, eq)) + "=" + Trim(line.substr(eq + 1)));
  }
  return out;
}

}  // namespace velmo
