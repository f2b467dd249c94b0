/*
 * Takes the single-instance lock and counts processes by program name. The constructor keeps the
 * descriptor only after a non-blocking exclusive flock succeeds, and closing it in the destructor
 * releases the lock. IsProcessRunning walks the numeric entries of /proc and names each process by
 * its exe link, or by comm when that link cannot be read.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace velmo {

InstanceLock::InstanceLock(const std::filesystem::path& lock_file) {
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // The try does not block: EWOULDBLOCK means another descriptor holds the lock, so busy_ is set,
  // while any other failure leaves both owned() and already_running() false.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    busy_ = errno == EWOULDBLOCK;
    ::close(fd);
    return;
  }
  fd_ = fd;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

namespace {
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

int IsProcessRunning(const std::string& name) {
  std::string wanted = Lower(name);
  // Drops a trailing ".exe", so "Setup.EXE" becomes "setup"; a name that is exactly ".exe" is kept
  // whole.
  if (wanted.size() > 4 && wanted.compare(wanted.size() - 4, 4, ".exe") == 0) wanted.resize(wanted.size() - 4);
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
    // The executable's name, not the 15-character kernel "comm".
    std::error_code link_ec;
    auto exe = std::filesystem::read_symlink(entry.path() / "exe", link_ec);
    std::string program;
    if (!link_ec) {
      program = exe.filename().string();
      const std::string deleted = " (deleted)";
      if (program.size() > deleted.size() && program.ends_with(deleted))
        program.resize(program.size() - deleted.size());
    } else {
      std::ifstream comm(entry.path() / "comm");
      std::getline(comm, program);
    }
    if (!program.empty() && Lower(program) == wanted) ++count;
  }
  return count;
}

}  // namespace velmo
