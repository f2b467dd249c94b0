#pragma once
// Batches of files for mcopy. Every mtools run opens the image and reads its FAT again,
// and starting a process is not free either: a build with a few hundred small boot
// files spent more time starting mcopy than copying. Files that go into one folder are
// therefore copied by one mcopy; "-v" makes it name each file as it begins it, which is
// what moves the progress bars.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// The folder part of a relative path ("" for a file at the root).
std::string ParentOf(std::string_view relative);

// A run of consecutive files of a list: [first, first + count).
struct FileRun {
  std::size_t first = 0;
  std::size_t count = 0;
};

// Splits `relatives` (in their order, which is kept) into runs of consecutive files of
// one folder, each of at most `most` files (a long command line has limits).
std::vector<FileRun> RunsByFolder(const std::vector<std::string>& relatives, std::size_t most = 256);

// Whether a line of "mcopy -v" is the one that names a file as its copy begins.
bool IsMcopyStartLine(std::string_view line);

}  // namespace velmo
