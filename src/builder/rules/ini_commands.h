#pragma once
// ScriviIni and DeleteINI: line-oriented INI edits that keep everything else of the
// file as it stands (comments, order, blank lines), as boot loaders' INI files are
// read by tools that care about their layout.

#include <string>
#include <vector>

namespace velmo {

class BuildJob;

// Writes key = value into section of base + F0 (created when missing).
void ScriviIni(BuildJob& th, const std::string& f0, const std::string& section, const std::string& key,
               const std::string& value);
// Blanks the key's line in the section (the line stays, empty).
void DeleteINI(BuildJob& th, const std::string& f0, const std::string& section, const std::string& key);

// The pure edits. A key matches a line that is longer than it and begins with it.
std::vector<std::string> WriteIniLines(const std::vector<std::string>& lines, const std::string& section,
                                       const std::string& key, const std::string& value);
std::vector<std::string> DeleteIniLines(const std::vector<std::string>& lines, const std::string& section,
                                        const std::string& key);

}  // namespace velmo
