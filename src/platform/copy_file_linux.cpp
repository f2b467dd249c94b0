#include "platform/copy_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace velmo {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool Fails(std::string* failure, const std::string& why) {
  if (failure) *failure = why;
  return false;
}

}  // namespace

bool CopyFileInBlocks(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const std::function<void(std::int64_t done)>& on_bytes, std::string* failure) {
  Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return Fails(failure, "cannot open " + source.string());
  Fd out{::open(destination.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
  if (out.fd < 0) return Fails(failure, "cannot create " + destination.string());
  off_t size = ::lseek(in.fd, 0, SEEK_END);
  if (size < 0 || ::lseek(in.fd, 0, SEEK_SET) != 0 || ::ftruncate(out.fd, size) != 0)
    return Fails(failure, "cannot size " + destination.string());
  // The kernel copies between the two files itself where it can (as cp does), without
  // the bytes passing through this process; where it cannot, or when a call fails, the
  // rest goes through a buffer, whose read or write then says what went wrong.
  bool in_kernel = true;
  std::vector<char> block;
  std::int64_t done = 0;
  for (;;) {
    ssize_t n = 0;
    if (in_kernel) {
      n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, kCopyBlock, 0);
      if (n < 0 && errno == EINTR) continue;
      // Some file systems report 0 for files they cannot copy this way.
      if (n < 0 || (n == 0 && done < size)) {
        in_kernel = false;
        continue;
      }
    } else {
      if (block.empty()) block.resize(kCopyBlock);
      n = ::read(in.fd, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fails(failure, "read failed on " + source.string());
      if (n > 0 && !WriteAll(out.fd, block.data(), static_cast<size_t>(n)))
        return Fails(failure, "write failed on " + destination.string());
    }
    if (n == 0) break;
    done += n;
    if (on_bytes) on_bytes(done);
  }
  // A full disk may show only when the last blocks leave the cache.
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return Fails(failure, "write failed on " + destination.string());
  return true;
}

}  // namespace velmo
