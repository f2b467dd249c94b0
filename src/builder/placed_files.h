#pragma once
// Files that go onto the medium unchanged are not copied into the temporary folder: a
// symbolic link there stands in for each, pointing at the file where it lies. The last
// step reads them from there once: mkisofs gets them as graft points (the link itself
// left out), mcopy and the folder copy read through the link. So every byte of an image
// is read once and written once.
//
// A link must never be written through: that would change the person's own image. A
// rule command that may change files of the base (anything but the copy, extraction,
// folder and menu commands) first turns every link into a real copy ("materialises"
// it); and a new copy over a link removes the link first.

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmo {

class PlacedFiles {
 public:
  // False: Place refuses and every file is copied, as a build did before links.
  bool enabled = true;

  // Puts a link to `source` at `destination` (a file already there is replaced). False
  // when the file system of `destination` holds no links: the caller copies instead.
  bool Place(const std::filesystem::path& source, const std::filesystem::path& destination);

  // True when `file` is one of the links this object placed.
  bool IsPlaced(const std::filesystem::path& file) const;
  bool empty() const { return sources_.empty(); }

  // Turns every placed link under `base` into a copy of its file. Returns the files
  // that could not be copied (relative, "/" separators); each keeps its link.
  std::vector<std::string> MaterialiseAll(const std::filesystem::path& base);

  // The placed links under `base`: (relative path with "/" separators, the file it
  // stands for), sorted by path.
  std::vector<std::pair<std::string, std::filesystem::path>> Links(const std::filesystem::path& base) const;

  // The links under `base` whose file is gone (moved or deleted during the build).
  std::vector<std::string> Missing(const std::filesystem::path& base) const;

 private:
  std::set<std::filesystem::path> sources_;  // absolute, as written into the links
  std::set<std::filesystem::path> links_;    // where links were put, absolute
};

// True for the rule commands that never write into a file the base already holds:
// those may run with placed links in the base as they are.
bool KeepsPlacedFiles(const std::string& command);

}  // namespace velmo
