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

// The flag of the innermost CancelScope of this thread.
thread_local const std::atomic<bool>* scoped_cancel = nullptr;

std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string> vars;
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

// The child and, when it leads a process group of its own, all of that group.
void KillGroup(pid_t pid, bool own_group) {
  if (own_group) ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// Writes `text` to a child's standard input. A child that ended without reading it
// must not end this process: SIGPIPE is held back meanwhile and a pending one dropped.
void WriteInput(int fd, const std::string& text) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  size_t done = 0;
  bool broken = false;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken = errno == EPIPE;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (broken) {
    timespec none{0, 0};
    ::sigtimedwait(&pipe_signal, nullptr, &none);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// A started child: its pid and the read end of its output pipe (-1 when its output
// goes to this process's terminal).
struct Child {
  pid_t pid = -1;
  int output = -1;
};

// Starts `program` with `argv` in a process group of its own (unless the options say
// otherwise), its standard input as the options say, its output as the mode says. False
// with `error` set when it did not start.
bool Spawn(const std::filesystem::path& program, const std::vector<std::string>& argv, const ProcessOptions& options,
           Child& child, std::string& error) {
  const bool visible = options.mode == LaunchMode::WaitVisible;
  int pipe_fds[2] = {-1, -1};
  if (!visible && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }

  int input_fds[2] = {-1, -1};
  const bool with_input = options.input_fd < 0 && !options.input.empty();
  if (with_input && ::pipe2(input_fds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    if (!visible) {
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
    }
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, options.input_fd, STDIN_FILENO);
  else if (with_input)
    posix_spawn_file_actions_adddup2(&actions, input_fds[0], STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!visible) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    if (options.mode == LaunchMode::ReadHidden)
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    else
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  }
  // A dup2 onto itself clears close-on-exec in the child only, so no other process
  // started meanwhile inherits the descriptor.
  for (int fd : options.inherit_fds) posix_spawn_file_actions_adddup2(&actions, fd, fd);
  if (!options.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group (as a rule), so that a kill reaches the tool's children too.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_process_group) flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&attr, flags);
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

  int rc = posix_spawn(&child.pid, program.c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (!visible) ::close(pipe_fds[1]);
  if (with_input) ::close(input_fds[0]);
  if (rc != 0) {
    if (!visible) ::close(pipe_fds[0]);
    if (with_input) ::close(input_fds[1]);
    error = argv[0] + ": " + std::strerror(rc);
    return false;
  }
  if (with_input) {
    WriteInput(input_fds[1], options.input);
    ::close(input_fds[1]);
  }
  if (!visible) {
    child.output = pipe_fds[0];
    ::fcntl(child.output, F_SETFL, O_NONBLOCK);
  }
  return true;
}

// Where the child's output goes: the callbacks, and the text kept for the result (all
// of it, or only the tail when a callback consumes it).
class OutputSink {
 public:
  explicit OutputSink(const ProcessOptions& options)
      : options_(options), bounded_(options.on_block || options.on_line) {}

  void Deliver(const char* data, size_t n) {
    std::string block(data, n);
    Keep(block);
    if (options_.on_block) options_.on_block(block);
    if (options_.on_line) splitter_.Feed(block, options_.on_line);
  }
  void Finish() {
    if (options_.on_line) splitter_.Flush(options_.on_line);
  }
  void MoveInto(ProcessResult& result) {
    result.output = std::move(kept_);
    result.output_cut = cut_;
  }

 private:
  void Keep(const std::string& block) {
    kept_ += block;
    // Cut only when the tail has doubled, so that a long output is not moved per block.
    if (bounded_ && kept_.size() > 2 * kKeptOutputTail) {
      kept_.erase(0, kept_.size() - kKeptOutputTail);
      cut_ = true;
    }
  }

  const ProcessOptions& options_;
  const bool bounded_;
  LineSplitter splitter_;
  std::string kept_;
  bool cut_ = false;
};

// Waits for the child to end, reading its output meanwhile and killing its group when
// cancelled or out of time. Returns the wait status.
int WaitForExit(const Child& child, const ProcessOptions& options, OutputSink& sink, bool& killed) {
  const auto started_at = std::chrono::steady_clock::now();
  auto should_kill = [&] {
    if (options.cancel && options.cancel->load()) return true;
    if (scoped_cancel && scoped_cancel->load()) return true;
    return options.timeout_ms > 0 &&
           std::chrono::steady_clock::now() - started_at >= std::chrono::milliseconds(options.timeout_ms);
  };
  int status = 0;
  char buffer[kBlock];
  // After the end of output the child is on its way out but often not yet reapable: it
  // is looked for again soon, then less and less often (a child may also have closed
  // its output and go on running).
  int reap_pause_us = 500;
  for (;;) {
    if (should_kill()) {
      KillGroup(child.pid, options.own_process_group);
      killed = true;
    }
    if (child.output >= 0) {
      pollfd pfd{child.output, POLLIN, 0};
      if (::poll(&pfd, 1, kPauseMs) > 0) {
        ssize_t n = ::read(child.output, buffer, sizeof buffer);
        if (n > 0) {
          sink.Deliver(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
          // Writer closed: the child is ending; wait for it without spinning.
          if (::waitpid(child.pid, &status, killed ? 0 : WNOHANG) == child.pid) return status;
          ::usleep(reap_pause_us);
          reap_pause_us = std::min(reap_pause_us * 2, kPauseMs * 1000);
        }
      }
    } else {
      ::usleep(kPauseMs * 1000);
    }
    if (::waitpid(child.pid, &status, WNOHANG) == child.pid) return status;
  }
}

// The child is gone: reads what is left in the pipe. A grandchild may still hold it
// open, so this stops at the first empty read instead of waiting for the end.
void DrainOutput(int fd, OutputSink& sink) {
  char buffer[kBlock];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    sink.Deliver(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

CancelScope::CancelScope(const std::atomic<bool>* flag) : previous_(scoped_cancel) { scoped_cancel = flag; }

void CancelScope::Release() {
  if (!active_) return;
  scoped_cancel = previous_;
  active_ = false;
}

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
  Child child;
  if (!Spawn(program, argv, options, child, result.start_error)) return result;
  result.started = true;
  if (options.on_start) options.on_start(child.pid);

  OutputSink sink(options);
  const int status = WaitForExit(child, options, sink, result.killed);
  if (child.output >= 0) {
    DrainOutput(child.output, sink);
    ::close(child.output);
  }
  sink.Finish();
  sink.MoveInto(result);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  // Leftovers of the group; the child itself is reaped, its number may be another's now.
  if (result.killed && options.own_process_group) ::kill(-child.pid, SIGKILL);
  return result;
}

}  // namespace velmo
