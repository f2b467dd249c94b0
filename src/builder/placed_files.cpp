#include "builder/placed_files.h"

#include <algorithm>

#include "platform/copy_file.h"

namespace velmo {

namespace fs = std::filesystem;

bool PlacedFiles::Place(const fs::path& source, const fs::path& destination) {
  if (!enabled) return false;
  std::error_code ec;
  fs::path target = fs::absolute(source, ec);
  if (ec) return false;
  // A copy or a link already there is replaced, never written through.
  if (fs::is_symlink(destination, ec) || fs::exists(destination, ec)) {
    if (fs::is_directory(fs::symlink_status(destination, ec))) return false;
    fs::remove(destination, ec);
    if (ec) return false;
  }
  fs::create_symlink(target, destination, ec);
  if (ec) return false;
  sources_.insert(target);
  return true;
}

bool PlacedFiles::IsPlaced(const fs::path& file) const {
  std::error_code ec;
  if (sources_.empty() || !fs::is_symlink(file, ec)) return false;
  fs::path target = fs::read_symlink(file, ec);
  return !ec && sources_.count(target) > 0;
}

std::vector<std::pair<std::string, fs::path>> PlacedFiles::Links(const fs::path& base) const {
  std::vector<std::pair<std::string, fs::path>> links;
  if (sources_.empty()) return links;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code type;
    if (!it->is_symlink(type) || !IsPlaced(it->path())) continue;
    links.emplace_back(it->path().lexically_relative(base).generic_string(), fs::read_symlink(it->path(), type));
  }
  std::sort(links.begin(), links.end());
  return links;
}

std::vector<std::string> PlacedFiles::MaterialiseAll(const fs::path& base) {
  std::vector<std::string> failed;
  for (const auto& [rel, source] : Links(base)) {
    const fs::path link = base / rel;
    fs::path copy = link;
    copy += ".velmo-copy";
    std::error_code ec;
    if (CopyFileInBlocks(source, copy, {})) {
      fs::rename(copy, link, ec);
      if (!ec) continue;
    }
    fs::remove(copy, ec);
    failed.push_back(rel);
  }
  return failed;
}

std::vector<std::string> PlacedFiles::Missing(const fs::path& base) const {
  std::vector<std::string> missing;
  for (const auto& [rel, source] : Links(base)) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) missing.push_back(rel);
  }
  return missing;
}

bool KeepsPlacedFiles(const std::string& command) {
  // The copies replace a link instead of writing through it; 7-Zip removes a file it
  // overwrites before writing the new one; the folder commands create or remove links
  // whole; the menu commands read the boot files and write their own menus.
  static const char* const kKeeping[] = {
      "CopyImage",     "CopyFilesDaCartellaISO", "Extract",     "ExtractFromFile", "DirCreate",     "DirRemove",
      "MenuEuristico", "MenuGrub2ToSyslinux",    "CercaVolume", "PrendiValore",    "CopyIDFromFile"};
  return std::find(std::begin(kKeeping), std::end(kKeeping), command) != std::end(kKeeping);
}

}  // namespace velmo
