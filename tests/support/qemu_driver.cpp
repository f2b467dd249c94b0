/*
 * Runs a headless QEMU machine, or attaches to one already running, and drives it through its
 * human monitor on a Unix socket. Start spawns QEMU with the serial port written to serial.txt and
 * the monitor on monitor.sock in the work folder, then connects; Attach only connects, after which
 * Running follows the connection instead of a process. Reset, SendKey, ScreenDump and Quit are
 * monitor commands sent through Monitor, which reads each reply up to the next prompt, while
 * WaitForSerial polls the serial file. The Ovmf functions build pflash drive arguments for UEFI
 * firmware.
 */
#include "support/qemu_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

extern char** environ;

namespace velmo {
namespace fs = std::filesystem;

int Screen::Colours() const {
  std::set<unsigned> seen;
  // Counting stops once 4096 distinct colours are seen, so the result is at most 4096; a
  // one-colour screen gives 1.
  for (size_t i = 0; i + 2 < rgb.size() && seen.size() < 4096; i += 3)
    seen.insert(unsigned(rgb[i]) << 16 | unsigned(rgb[i + 1]) << 8 | rgb[i + 2]);
  return static_cast<int>(seen.size());
}

QemuDriver::~QemuDriver() { Kill(); }

bool QemuDriver::Start(const QemuOptions& options) {
  work_dir_ = options.work_dir;
  fs::create_directories(work_dir_);
  serial_ = work_dir_ / "serial.txt";
  socket_ = work_dir_ / "monitor.sock";
  // Stale files from an earlier run are removed so neither old serial text nor an old socket is
  // taken for this machine's.
  fs::remove(serial_);
  fs::remove(socket_);
  std::vector<std::string> argv = {options.program,
                                   "-m",
                                   std::to_string(options.memory_mb),
                                   "-display",
                                   "none",
                                   "-nic",
                                   "none",
                                   "-serial",
                                   "file:" + serial_.string(),
                                   "-monitor",
                                   "unix:" + socket_.string() + ",server,nowait"};
  if (options.no_reboot) argv.push_back("-no-reboot");
  argv.insert(argv.end(), options.media.begin(), options.media.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string log = (work_dir_ / "qemu.log").string();
  // QEMU's stdout goes to qemu.log and stderr is joined to it, so a failed start can report its
  // messages; stdin is /dev/null.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int rc = posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    error_ = argv[0] + " could not be started: " + std::strerror(rc);
    return false;
  }
  // The monitor socket appears once QEMU is up.
  for (int i = 0; i < 100; ++i) {
    monitor_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
    if (connect(monitor_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // Reading the greeting here keeps it out of the first command's reply; its text is not
      // needed.
      Monitor("");  // the greeting, up to the first prompt
      return true;
    }
    close(monitor_fd_);
    monitor_fd_ = -1;
    // A QEMU that has exited ends the wait at once; otherwise up to 100 tries 100 ms apart, about
    // 10 seconds.
    if (!Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  error_ = "QEMU did not come up: " + text.str();
  // Kill stops the process so a failed start leaves no QEMU running.
  Kill();
  return false;
}

bool QemuDriver::Attach(const fs::path& monitor_socket, const fs::path& work_dir) {
  work_dir_ = work_dir;
  fs::create_directories(work_dir_);
  socket_ = monitor_socket;
  monitor_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
  if (connect(monitor_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error_ = "cannot connect to the monitor " + socket_.string() + ": " + std::strerror(errno);
    close(monitor_fd_);
    monitor_fd_ = -1;
    return false;
  }
  // attached_ makes Running follow the socket, since this driver did not start the process and has
  // no pid to wait for.
  attached_ = Monitor("").has_value();  // the greeting, up to the first prompt
  return attached_;
}

bool QemuDriver::Quit() {
  // QEMU closes the socket as it quits, usually before any prompt, so a missing reply is not a
  // failure: the result is false only when no monitor connection was open.
  bool sent = Monitor("quit").has_value() || monitor_fd_ >= 0;
  if (monitor_fd_ >= 0) close(monitor_fd_);
  monitor_fd_ = -1;
  attached_ = false;
  return sent;
}

std::optional<std::string> QemuDriver::Monitor(const std::string& command) {
  if (monitor_fd_ < 0) return std::nullopt;
  if (!command.empty()) {
    std::string line = command + "\n";
    // A machine that has powered off closed the socket: a failed command, not a SIGPIPE
    // that would end the whole test program without a word.
    if (send(monitor_fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
      return std::nullopt;
  }
  // The human monitor echoes with terminal redraws; the reply ends at the next prompt.
  std::string reply;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  // Each select waits at most 200 ms, so the 20-second limit is checked regularly; at the limit
  // whatever arrived so far is returned.
  while (reply.find("(qemu) ") == std::string::npos && std::chrono::steady_clock::now() < end) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(monitor_fd_, &set);
    timeval tv{0, 200000};
    if (select(monitor_fd_ + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    ssize_t n = read(monitor_fd_, buffer, sizeof buffer);
    // Zero from read means QEMU closed the socket, as after powering off.
    if (n <= 0) return std::nullopt;
    reply.append(buffer, static_cast<size_t>(n));
  }
  return reply;
}

bool QemuDriver::Reset() { return Monitor("system_reset").has_value(); }

bool QemuDriver::SendKey(const std::string& key) { return Monitor("sendkey " + key).has_value(); }

std::optional<Screen> QemuDriver::ScreenDump(const std::optional<fs::path>& png) {
  fs::path ppm = work_dir_ / "screen.ppm";
  // Removing the old dump means a screendump that writes no file gives no screen instead of a
  // stale one.
  fs::remove(ppm);
  if (!Monitor("screendump " + ppm.string())) return std::nullopt;
  if (png) Monitor("screendump " + png->string() + " -f png");
  // QEMU writes the file before it answers; read P6 "W H 255" then the pixels.
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  if (!(in >> magic >> width >> height >> max) || magic != "P6" || width <= 0 || height <= 0) return std::nullopt;
  // Skips the single whitespace byte after the max value, where the pixel bytes begin.
  in.get();
  Screen screen{width, height, std::vector<unsigned char>(size_t(width) * size_t(height) * 3)};
  in.read(reinterpret_cast<char*>(screen.rgb.data()), static_cast<std::streamsize>(screen.rgb.size()));
  // A short file leaves the stream failed, so no screen is returned.
  if (!in) return std::nullopt;
  return screen;
}

std::string QemuDriver::Serial() const {
  std::ifstream in(serial_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::string> QemuDriver::WaitForSerial(const std::string& marker, std::chrono::seconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (true) {
    std::string text = Serial();
    if (auto at = text.find(marker); at != std::string::npos) {
      auto start = text.rfind('\n', at);
      auto stop = text.find('\n', at);
      // The whole line holding the marker is returned: with marker "MARK", "boot\nok MARK
      // 1\r\nend" gives "ok MARK 1".
      std::string line =
          text.substr(start == std::string::npos ? 0 : start + 1,
                      (stop == std::string::npos ? text.size() : stop) - (start == std::string::npos ? 0 : start + 1));
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      return line;
    }
    if (std::chrono::steady_clock::now() >= end || !Running()) {
      // One last look: the guest may have written the line just before it powered off.
      text = Serial();
      // When the last look finds the marker, the loop goes round again and the next read returns
      // its line.
      if (text.find(marker) == std::string::npos) return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

bool QemuDriver::Running() {
  if (attached_) return monitor_fd_ >= 0;
  if (pid_ <= 0) return false;
  int status = 0;
  // A reaped process sets pid_ to -1 so Kill never signals that number again.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void QemuDriver::Kill() {
  if (monitor_fd_ >= 0) close(monitor_fd_);
  monitor_fd_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

bool OvmfInstalled() {
  std::error_code ec;
  return std::filesystem::is_regular_file(kOvmfCode, ec) && std::filesystem::is_regular_file(kOvmfVars, ec);
}

std::vector<std::string> OvmfFirmware(const std::filesystem::path& work_dir) {
  const std::filesystem::path vars = work_dir / "ovmf-vars.fd";
  std::filesystem::create_directories(work_dir);
  // Each machine gets its own copy of the variable store, overwritten from the installed one every
  // time, so guest writes never reach the installed file and each start begins the same.
  std::filesystem::copy_file(kOvmfVars, vars, std::filesystem::copy_options::overwrite_existing);
  // The code image is read-only; only the copied variables are writable.
  return {"-drive", std::string("if=pflash,format=raw,readonly=on,file=") + kOvmfCode, "-drive",
          "if=pflash,format=raw,file=" + vars.string()};
}

bool OvmfSecureBootInstalled() {
  std::error_code ec;
  return std::filesystem::is_regular_file(kOvmfSecureCode, ec) && std::filesystem::is_regular_file(kOvmfSecureVars, ec);
}

std::vector<std::string> OvmfSecureBootFirmware(const std::filesystem::path& work_dir) {
  const std::filesystem::path vars = work_dir / "ovmf-vars-ms.fd";
  std::filesystem::create_directories(work_dir);
  std::filesystem::copy_file(kOvmfSecureVars, vars, std::filesystem::copy_options::overwrite_existing);
  // The secure-boot images run on q35 with SMM enabled and the flash marked secure, with their
  // variable copy kept per work folder as above.
  return {"-machine", "q35,smm=on",
          "-global",  "driver=cfi.pflash01,property=secure,value=on",
          "-drive",   std::string("if=pflash,format=raw,unit=0,readonly=on,file=") + kOvmfSecureCode,
          "-drive",   "if=pflash,format=raw,unit=1,file=" + vars.string()};
}

}  // namespace velmo
