#include "devices/qemu_disk.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "devices/privileged.h"

extern char** environ;

namespace velmo {

namespace fs = std::filesystem;

QemuDisk& QemuDisk::operator=(QemuDisk&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    detail = std::move(other.detail);
  }
  return *this;
}

QemuDisk::~QemuDisk() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// `disk` opened as asked, checked to be a block device once open (the node cannot be
// swapped between the check and the open); -1 with `error` set otherwise.
int OpenDisk(const std::string& disk, bool write, std::string& error) {
  int fd = ::open(disk.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot open " + disk + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) {
    ::close(fd);
    error = disk + " is not a block device";
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool SendDescriptor(int socket, int fd) {
  char byte = 'F';
  iovec iov{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  ssize_t sent;
  do sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == 1;
}

int ReceiveDescriptor(int socket) {
  char byte = 0;
  iovec iov{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do got = ::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  if (got != 1) return -1;
  int fd = -1;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
        header->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
  // A cut-off control message may have brought a descriptor that did not fit: none then.
  if (message.msg_flags & MSG_CTRUNC) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

HelperAnswer OpenDiskAnswer(const std::string& disk, bool write) {
  HelperAnswer answer;
  std::string error;
  answer.fd = OpenDisk(disk, write, error);
  answer.result = answer.fd >= 0 ? HelperResult::Done : HelperResult::Failed;
  answer.reason = answer.fd >= 0 ? std::string("opened ") + (write ? "read-write" : "read-only") : error;
  answer.log.push_back(disk + (answer.fd >= 0 ? " opened for QEMU" : ": " + error));
  return answer;
}

HelperCall CallHelperForDescriptor(const fs::path& pkexec, const fs::path& helper, const HelperRequest& request) {
  ProcessResult run;
  run.command_line = pkexec.string() + " " + helper.string();
  int pair[2] = {-1, -1}, out[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    run.start_error = std::string("socket pair: ") + std::strerror(errno);
    for (int fd : {pair[0], pair[1], out[0], out[1]})
      if (fd >= 0) ::close(fd);
    return HelperCallFrom(run);
  }
  // The request is short: it waits in the socket's buffer, and its end tells the helper
  // that the request is whole.
  WriteAll(pair[0], RequestText(request));
  ::shutdown(pair[0], SHUT_WR);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  std::string program = pkexec.string(), helper_path = helper.string();
  char* argv[] = {program.data(), helper_path.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  ::close(out[1]);
  if (rc != 0) {
    run.start_error = program + ": " + std::strerror(rc);
  } else {
    run.started = true;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (run.output.size() < 65536) run.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out[0]);
  HelperCall call = HelperCallFrom(run);
  const int fd = run.started ? ReceiveDescriptor(pair[0]) : -1;
  ::close(pair[0]);
  if (call.kind == HelperCallKind::Answered && call.answer.result == HelperResult::Done) {
    if (fd < 0) {
      call.answer.result = HelperResult::Failed;
      call.answer.reason = "velmo-helper handed no descriptor back";
    } else {
      call.fd = fd;
      return call;
    }
  }
  if (fd >= 0) ::close(fd);
  return call;
}

QemuDisk OpenDiskForQemu(AppContext& ctx, const DeviceSystem& system, const std::string& disk, bool write) {
  if (system.is_root || !system.helper || (system.accessible && system.accessible(disk, write))) {
    std::string error;
    QemuDisk opened(OpenDisk(disk, write, error));
    if (!opened.ok()) {
      ctx.log.WriteLog("QEMU: " + error);
      ctx.ui->Message(MessageKind::Error, kProgramTitle, error);
      opened.detail = error;
    }
    return opened;
  }
  HelperRequest request;
  request.op = HelperOp::Qemu;
  request.device = disk;
  request.write = write;
  HelperCall call = system.helper(request);
  std::string detail;
  const bool done = ReportHelperCall(ctx, call, disk, detail);
  QemuDisk opened(done ? call.fd : -1);
  if (!done && call.fd >= 0) ::close(call.fd);
  if (!opened.ok()) {
    opened.detail = detail.empty() ? "velmo-helper handed no descriptor back" : detail;
    // A failure the helper reported has no box of its own yet.
    if (call.kind == HelperCallKind::Answered && call.answer.result == HelperResult::Failed)
      ctx.ui->Message(MessageKind::Error, kProgramTitle, opened.detail);
  }
  return opened;
}

}  // namespace velmo
