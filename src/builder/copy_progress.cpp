#include "builder/copy_progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/context.h"
#include "builder/create_th.h"

namespace velmo {

namespace {

// Larger than the 64 KiB of old so that a multi-gigabyte image does not cost the window
// a notification per 64 KiB.
constexpr size_t kBlock = 1 << 20;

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

}  // namespace

bool CopyWithProgress(CreateTh& th, const std::filesystem::path& source, const std::filesystem::path& destination) {
  Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) {
    th.ctx.log.WriteLog("Copy: cannot open " + source.string());
    return false;
  }
  Fd out{::open(destination.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
  if (out.fd < 0) {
    th.ctx.log.WriteLog("Copy: cannot create " + destination.string());
    return false;
  }
  struct stat st {};
  if (::fstat(in.fd, &st) != 0 || ::ftruncate(out.fd, st.st_size) != 0) return false;
  th.NotifyBar1Position(0);
  if (st.st_size != 0) th.NotifyBar1Max(st.st_size);
  std::vector<char> block(kBlock);
  std::int64_t written = 0;
  for (;;) {
    ssize_t n = ::read(in.fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!WriteAll(out.fd, block.data(), static_cast<size_t>(n))) {
      th.ctx.log.WriteLog("Copy: write failed on " + destination.string());
      return false;
    }
    written += n;
    th.NotifyBar1Position(written);
  }
  return true;
}

}  // namespace velmo
