#pragma once
// The listing of a folder tree that the copies of a whole folder go through.

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

// Every file under `from` (relative, "/" separators), sorted, without those whose path
// contains `skip` ignoring case (when `skip` is not empty).
std::vector<std::string> ListTree(const std::filesystem::path& from, const std::string& skip = {});

}  // namespace velmo
