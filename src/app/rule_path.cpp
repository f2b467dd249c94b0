/*
 * Turns Windows-style rule texts into native paths under a base folder and refuses texts that
 * would leave it. ResolveRulePath splits the text with PathParts, folds "." and ".." as text and
 * rejects drive-like parts. It then walks the real folders with FindEntryNoCase, so existing
 * entries are reused in their on-disk spelling. Finally StaysInside compares canonical forms, so a
 * symbolic link on the way cannot lead out. FileExistsUnder builds on ResolveRulePath, while
 * ShowRulePath, FolderPart and FileNamePart work only on the text and touch no file.
 */
#include "app/rule_path.h"

#include <system_error>
#include <vector>

#include "app/ascii_text.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Empty parts are dropped, so "\boot\\grub\" gives {"boot", "grub"}, and a leading separator adds
// nothing before the base.
std::vector<std::string> PathParts(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// True when `path` is `base` or lies below it (both made canonical, so that symbolic
// links of the existing part are followed).
bool StaysInside(const fs::path& base, const fs::path& path) {
  std::error_code ec;
  fs::path b = fs::weakly_canonical(base, ec);
  if (ec) return false;
  fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  fs::path relative = p.lexically_relative(b);
  // A path equal to the base gives "." and passes. A path on another root gives an empty relative
  // path, and one outside the base starts with "..": base /mnt/usb and /etc/x give "../../etc/x".
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::optional<std::string> FindEntryNoCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // symlink_status does not follow the entry, so an exact name that is a dangling link still
  // counts as present.
  if (fs::exists(fs::symlink_status(folder / name, ec))) return name;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  std::optional<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string candidate = entry.path().filename().string();
    // The smallest matching name, so that the choice does not depend on the order of
    // the directory listing when names differ only in case.
    if (EqualsNoCase(candidate, name) && (!found || candidate < *found)) found = candidate;
  }
  return found;
}

std::optional<fs::path> ResolveRulePath(const fs::path& base, std::string_view text,
                                        const std::function<bool(const fs::path&)>& trusted) {
  std::vector<std::string> resolved;
  for (const auto& part : PathParts(text)) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." with nothing left to remove would climb above the base, so "a\..\..\x" is refused
      // here.
      if (resolved.empty()) return std::nullopt;
      resolved.pop_back();
      continue;
    }
    if (part.find(':') != std::string::npos) return std::nullopt;  // "C:" and the like
    resolved.push_back(part);
  }
  fs::path path = base;
  bool exists = true;
  for (const auto& part : resolved) {
    std::optional<std::string> match = exists ? FindEntryNoCase(path, part) : std::nullopt;
    // Once a part is missing, the parts after it are not looked up, since nothing can exist below
    // it; they keep the rule's spelling.
    if (!match) exists = false;
    path /= match ? *match : part;
  }
  if (StaysInside(base, path)) return path;
  std::error_code ec;
  if (trusted && path != base && fs::is_symlink(path, ec) && trusted(path) && StaysInside(base, path.parent_path()))
    return path;
  return std::nullopt;
}

std::optional<fs::path> ResolveRulePath(const fs::path& base, std::string_view text) {
  return ResolveRulePath(base, text, {});
}

bool FileExistsUnder(const fs::path& base, std::string_view text) {
  std::optional<fs::path> path = ResolveRulePath(base, text);
  std::error_code ec;
  return path && fs::is_regular_file(*path, ec);
}

std::string ShowRulePath(const fs::path& base, std::string_view text) {
  std::string shown = base.string();
  while (!shown.empty() && shown.back() == '/') shown.pop_back();
  std::string rest(text);
  for (char& c : rest)
    if (c == '\\') c = '/';
  size_t start = rest.find_first_not_of('/');
  return shown + "/" + (start == std::string::npos ? "" : rest.substr(start));
}

std::string FolderPart(std::string_view text) {
  size_t slash = text.rfind('\\');
  return slash == std::string_view::npos ? std::string() : std::string(text.substr(0, slash));
}

std::string FileNamePart(std::string_view text) {
  size_t slash = text.rfind('\\');
  return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

}  // namespace velmo
