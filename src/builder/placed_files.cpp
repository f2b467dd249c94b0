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
  links_.insert(fs::absolute(destination, ec).lexically_normal());
  return true;
}

bool PlacedFiles::IsPlaced(const fs::path& file) const {
  std::error_code ec;
  if (sources_.empty() || !fs::is_symlink(file, ec)) return false;
  fs::path target = fs::read_symlink(file, ec);
  return !ec && sources_.count(target) > 0;
}

std::vector<std::pair<std::string, fs::path>> PlacedFiles::Links(const fs::path& base) const {
  // Only the places where links were put are looked at (a rule command runs this before
  // it starts, and the base may hold thousands of extracted files). A link is only ever
  // removed there, never moved: the commands that move files get real copies first.
  std::vector<std::pair<std::string, fs::path>> links;
  std::error_code ec;
  const fs::path root = fs::absolute(base, ec).lexically_normal();
  for (const fs::path& link : links_) {
    const fs::path rel = link.lexically_relative(root);
    if (rel.empty() || *rel.begin() == ".." || !IsPlaced(link)) continue;
    links.emplace_back(rel.generic_string(), fs::read_symlink(link, ec));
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
