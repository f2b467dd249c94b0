/*
 * Copies one file with POSIX calls in blocks of kCopyBlock bytes, calling back with the running
 * byte count after each block, and lists a folder tree as sorted relative paths, leaving out those
 * that contain a skip text in any case.
 */
#include "builder/copy_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "builder/rule_text.h"

namespace velmo {

bool CopyFileInBlocks(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const std::function<void(std::int64_t done)>& on_bytes) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // Without O_TRUNC an existing destination keeps its bytes; the ftruncate below sets its length
  // to the source's, so a longer old file leaves no tail.
  int out = ::open(destination.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  off_t size = ::lseek(in, 0, SEEK_END);
  ::lseek(in, 0, SEEK_SET);
  // A failed lseek returns -1, which stops the copy before any block is read.
  bool ok = size >= 0 && ::ftruncate(out, size) == 0;
  std::vector<char> block(kCopyBlock);
  std::int64_t done = 0;
  while (ok) {
    ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0) ok = false;
    if (n <= 0) break;
    // write may take fewer bytes than asked; the loop resumes where it stopped until all n bytes
    // are out or a call fails.
    for (ssize_t written = 0; ok && written < n;) {
      ssize_t w = ::write(out, block.data() + written, static_cast<size_t>(n - written));
      if (w <= 0)
        ok = false;
      else
        written += w;
    }
    done += n;
    if (on_bytes) on_bytes(done);
  }
  // close can report a write error that surfaced late, so its result counts toward the outcome.
  if (::close(out) != 0) ok = false;
  ::close(in);
  return ok;
}

std::vector<std::string> ListTree(const std::filesystem::path& from, const std::string& skip) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(from, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = std::filesystem::relative(it->path(), from).generic_string();
    if (!skip.empty() && ContainsNoCase(rel, skip)) continue;
    files.push_back(rel);
  }
  // Sorting gives a fixed order no matter how the directory returns its entries.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace velmo
