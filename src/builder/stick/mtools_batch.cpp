/*
 * Groups relative paths into per-folder runs for batched mcopy calls and recognises the line mcopy
 * prints as each file starts.
 */
#include "builder/stick/mtools_batch.h"

namespace velmo {

std::string ParentOf(std::string_view relative) {
  auto slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(relative.substr(0, slash));
}

std::vector<FileRun> RunsByFolder(const std::vector<std::string>& relatives, std::size_t most) {
  std::vector<FileRun> runs;
  if (most == 0) most = 1;
  for (std::size_t i = 0; i < relatives.size(); ++i) {
    // A new run starts on a full run or a folder change: "a/1","a/2","b/1" with most 2 give
    // {0,2},{2,1}.
    if (runs.empty() || runs.back().count >= most || ParentOf(relatives[i]) != ParentOf(relatives[runs.back().first]))
      runs.push_back({i, 0});
    ++runs.back().count;
  }
  return runs;
}

// mtools 4 prints "Copying NAME" on standard error before it writes a file.
bool IsMcopyStartLine(std::string_view line) { return line.substr(0, 8) == "Copying "; }

}  // namespace velmo
