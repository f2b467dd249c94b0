#pragma once
// A program's output taken apart into its non-empty lines.

#include <sstream>
#include <string>
#include <vector>

namespace velmo {

inline std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace velmo
