/*
 * Takes a listing of a base folder and a copy of the uninstall file before an entry runs, then
 * compares against that listing later. AddedFiles and RollBack each list the base again and treat
 * any path missing from the first listing as new. RollBack deletes the new files, then the new
 * folders, and puts the uninstall file back as it was. FatNameProblem and CaseClashes check the
 * names of added files against FAT rules.
 */
#include "builder/media/entry_snapshot.h"

#include <algorithm>
#include <map>

#include "app/ascii_text.h"
#include "platform/files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Paths are relative with "/" separators, and a symlink to a folder counts as a file. The walk
// stops quietly at its first error, so the listing can be incomplete.
void List(const fs::path& base, std::set<std::string>* files, std::set<std::string>* folders) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code type;
    std::string rel = it->path().lexically_relative(base).generic_string();
    if (it->is_directory(type) && !it->is_symlink(type))
      folders->insert(rel);
    else
      files->insert(rel);
  }
}

}  // namespace

EntrySnapshot::EntrySnapshot(const fs::path& base, const fs::path& uninstall) : base_(base), uninstall_(uninstall) {
  List(base_, &files_, &folders_);
  // An empty optional here makes RollBack delete the uninstall file rather than rewrite it.
  if (!uninstall_.empty()) uninstall_content_ = ReadFile(uninstall_);
}

std::vector<std::string> EntrySnapshot::AddedFiles() const {
  std::set<std::string> files, folders;
  List(base_, &files, &folders);
  std::vector<std::string> added;
  for (const auto& file : files)
    if (!files_.count(file)) added.push_back(file);
  return added;
}

int EntrySnapshot::RollBack() const {
  std::set<std::string> files, folders;
  List(base_, &files, &folders);
  // Only files are counted; removed folders add nothing to the result.
  int removed = 0;
  std::error_code ec;
  for (const auto& file : files)
    if (!files_.count(file) && fs::remove(base_ / file, ec)) ++removed;
  // Deepest first, so that a new folder is empty when its turn comes.
  std::vector<std::string> added(folders.begin(), folders.end());
  // A child path is always longer than its parent, so sorting longest first puts "a/b/c" (5)
  // before "a/b" (3).
  std::sort(added.begin(), added.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& folder : added)
    if (!folders_.count(folder)) fs::remove_all(base_ / folder, ec);
  if (!uninstall_.empty()) {
    if (uninstall_content_)
      WriteFileAtomically(uninstall_, *uninstall_content_);
    else
      fs::remove(uninstall_, ec);
  }
  return removed;
}

std::string FatNameProblem(const std::string& relative) {
  static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                         "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                         "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  size_t start = 0;
  // The `<=` lets a name with no "/" or an empty path still be checked once. For "a/b" the names
  // are "a", then "b", and start ends at 4.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string name = relative.substr(start, end - start);
    for (unsigned char c : name) {
      if (c < 0x20 || c == 0x7F) return "\"" + relative + "\" holds a control character";
      if (std::string_view("\"*:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos)
        return "\"" + relative + "\" holds the character " + std::string(1, static_cast<char>(c));
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' ') && name != "." && name != "..")
      return "\"" + relative + "\" ends in a dot or a blank";
    // The device test uses the part before the first dot, so "con.txt" gives "con" and fails,
    // while "COM10" passes.
    std::string stem = name.substr(0, name.find('.'));
    for (const char* device : kDevices)
      if (EqualsNoCase(stem, device)) return "\"" + relative + "\" is the device name " + device;
    start = end + 1;
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> CaseClashes(const std::vector<std::string>& files,
                                                             const std::vector<std::string>& known) {
  std::map<std::string, std::string> seen;
  for (const auto& file : known) seen.emplace(LowerAscii(file), file);
  std::vector<std::pair<std::string, std::string>> clashes;
  for (const auto& file : files) {
    // Known files go in first and emplace never overwrites. A second spelling of a name, whether
    // known or earlier in `files`, makes a pair; exact repeats make none.
    auto [it, inserted] = seen.emplace(LowerAscii(file), file);
    if (!inserted && it->second != file) clashes.emplace_back(it->second, file);
  }
  return clashes;
}

}  // namespace velmo
