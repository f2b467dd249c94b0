#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/open_files.h"

namespace velmo {

namespace {

bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

int CountByScan(dev_t dev, ino_t ino, int except_fd) {
  int count = 0;
  const pid_t self = ::getpid();
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (dirent* p = ::readdir(proc)) {
    if (!AllDigits(p->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(p->d_name));
    std::string fd_dir = std::string("/proc/") + p->d_name + "/fd";
    DIR* fds = ::opendir(fd_dir.c_str());
    if (!fds) continue;  // gone, or another user's
    while (dirent* f = ::readdir(fds)) {
      if (!AllDigits(f->d_name)) continue;
      int fd = std::atoi(f->d_name);
      if (pid == self && fd == except_fd) continue;
      struct stat st {};
      std::string link = fd_dir + "/" + f->d_name;
      if (::stat(link.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) ++count;
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return count;
}

}  // namespace

int CountOpenDescriptors(const std::filesystem::path& file, int except_fd) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  return CountByScan(st.st_dev, st.st_ino, except_fd);
}

FileUse CheckFileUse(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FileUse::CannotOpen;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileUse::CannotOpen;
  }
  // Someone opening the file while the lease is held makes the kernel signal us; SIGIO
  // would end the process, SIGURG is ignored unless a handler is set. The lease is
  // dropped straight away, so the opener waits no longer than that.
  ::fcntl(fd, F_SETSIG, SIGURG);
  FileUse use;
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    use = FileUse::Free;
  } else if (errno == EAGAIN || errno == EBUSY) {
    use = FileUse::InUse;
  } else {
    // EACCES/EPERM: not the owner and no CAP_LEASE; EINVAL: no leases on this file system.
    use = CountByScan(st.st_dev, st.st_ino, fd) > 0 ? FileUse::InUse : FileUse::Free;
  }
  ::close(fd);
  return use;
}

}  // namespace velmo
