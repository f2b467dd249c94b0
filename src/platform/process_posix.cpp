#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/process.h"

extern char** environ;

namespace velmo {

namespace {

constexpr size_t kBlock = 2048;
constexpr int kPauseMs = 100;

std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = environ; e && *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq == std::string::npos) continue;
    vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : extra) vars[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

void KillGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

}  // namespace

std::string QuoteCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) {
    if (!line.empty()) line += ' ';
    bool plain = !arg.empty() && arg.find_first_of(" \t\"'\\$`;&|<>()*?[]{}!#~") == std::string::npos;
    if (plain) {
      line += arg;
    } else {
      line += '\'';
      for (char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
      line += '\'';
    }
  }
  return line;
}

std::filesystem::path FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  dirs += ":/usr/local/sbin:/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  result.command_line = QuoteCommandLine(argv);
  if (argv.empty()) {
    result.start_error = "no program given";
    return result;
  }
  std::filesystem::path program = FindProgram(argv[0]);
  if (program.empty()) {
    result.start_error = argv[0] + ": program not found";
    return result;
  }

  const bool visible = options.mode == LaunchMode::WaitVisible;
  int pipe_fds[2] = {-1, -1};
  if (!visible && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.start_error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!visible) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    if (options.mode == LaunchMode::ReadHidden)
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    else
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  }
  if (!options.working_dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that a kill reaches the tool's children too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);

  std::vector<std::string> env = Environment(options.env);
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (!visible) ::close(pipe_fds[1]);
  if (rc != 0) {
    if (!visible) ::close(pipe_fds[0]);
    result.start_error = argv[0] + ": " + std::strerror(rc);
    return result;
  }
  result.started = true;
  if (options.on_start) options.on_start(pid);

  LineSplitter splitter;
  auto deliver = [&](const char* data, size_t n) {
    std::string block(data, n);
    result.output += block;
    if (options.on_block) options.on_block(block);
    if (options.on_line) splitter.Feed(block, options.on_line);
  };

  auto started_at = std::chrono::steady_clock::now();
  auto should_kill = [&] {
    if (options.cancel && options.cancel->load()) return true;
    if (options.timeout_ms > 0) {
      auto elapsed = std::chrono::steady_clock::now() - started_at;
      if (elapsed >= std::chrono::milliseconds(options.timeout_ms)) return true;
    }
    return false;
  };

  int status = 0;
  bool exited = false;
  char buffer[kBlock];
  // After the end of output the child is on its way out but often not yet reapable: it
  // is looked for again soon, then less and less often (a child may also have closed
  // its output and go on running).
  int reap_pause_us = 500;
  if (!visible) ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  while (!exited) {
    if (should_kill()) {
      KillGroup(pid);
      result.killed = true;
    }
    if (!visible) {
      pollfd pfd{pipe_fds[0], POLLIN, 0};
      if (::poll(&pfd, 1, kPauseMs) > 0) {
        ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) deliver(buffer, static_cast<size_t>(n));
        else if (n == 0) {
          // Writer closed: the child is ending; wait for it below without spinning.
          pid_t w = ::waitpid(pid, &status, result.killed ? 0 : WNOHANG);
          if (w == pid) {
            exited = true;
            break;
          }
          ::usleep(reap_pause_us);
          reap_pause_us = std::min(reap_pause_us * 2, kPauseMs * 1000);
        }
      }
    } else {
      ::usleep(kPauseMs * 1000);
    }
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) exited = true;
  }
  if (!visible) {
    // The child is gone: read what is left. A grandchild may still hold the pipe
    // open, so stop at the first empty read instead of waiting for the end.
    for (;;) {
      ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      deliver(buffer, static_cast<size_t>(n));
    }
    ::close(pipe_fds[0]);
  }
  if (options.on_line) splitter.Flush(options.on_line);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (result.killed) KillGroup(pid);  // leftovers of the group
  return result;
}

}  // namespace velmo
