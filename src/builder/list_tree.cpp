/*
 * Lists every regular file under a folder tree as sorted paths relative to it, with "/"
 * separators, leaving out those whose path contains `skip` ignoring case.
 */
#include "builder/list_tree.h"

#include <algorithm>

#include "builder/rule_text.h"

namespace velmo {

std::vector<std::string> ListTree(const std::filesystem::path& from, const std::string& skip) {
  std::vector<std::string> files;
  std::error_code ec;
  // An error while opening or advancing the iterator ends the walk, and whatever was gathered is
  // still sorted and returned.
  for (auto it = std::filesystem::recursive_directory_iterator(from, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = it->path().lexically_relative(from).generic_string();
    if (!skip.empty() && ContainsNoCase(rel, skip)) continue;
    files.push_back(rel);
  }
  // Sorting makes the result's order independent of the order in which the file system enumerates
  // entries.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace velmo
