#pragma once
// Runs external programs with an argument vector (never through a shell), in one of
// four launch modes:
//   WaitHidden  - wait for the exit; output is collected but nobody is shown it
//   ReadHidden  - standard output through a pipe (standard error discarded)
//   ReadMerged  - standard output and standard error through one pipe
//   WaitVisible - wait for the exit; output goes to this process's own terminal
// Output is read in blocks of at most 2048 bytes, with a 100 ms pause when nothing is
// there; lines are split at LF (a CR before it is dropped) and a partial last line is
// carried over to the next block. A run can be ended from another thread through
// `cancel`: the child's whole process group is killed (see own_process_group), reaped,
// and the output read up to then is returned. Output a callback consumes is not kept
// whole: only its last `kKeptOutputTail` bytes stay in the result, enough for an error
// message.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmo {

enum class LaunchMode { WaitHidden, ReadHidden, ReadMerged, WaitVisible };

// What is kept of the output when on_block or on_line consumes it.
inline constexpr std::size_t kKeptOutputTail = 64 * 1024;

struct ProcessOptions {
  LaunchMode mode = LaunchMode::WaitHidden;
  std::filesystem::path working_dir;  // empty: this process's
  // Extra environment variables (NAME, value), added to this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  // Called on the running thread for every block read and every complete line.
  std::function<void(const std::string& block)> on_block;
  std::function<void(const std::string& line)> on_line;
  // Set it (from any thread) to kill the child.
  const std::atomic<bool>* cancel = nullptr;
  // Called once with the child's pid after it started (e.g. to remember it).
  std::function<void(pid_t)> on_start;
  // Kill the child after this many milliseconds (0: no limit).
  int timeout_ms = 0;
  // Text for the child's standard input, written whole right after the start (keep it
  // within a pipe's buffer); empty: the child reads /dev/null.
  std::string input;
  // An open descriptor that is the child's standard input, in place of `input` (one end
  // of a socket pair the child also answers over, say); this process keeps its own.
  int input_fd = -1;
  // false: the child stays in this process's process group instead of one of its own, so
  // that it may ask on the terminal (pkexec's password prompt) and the terminal's Ctrl+C
  // reaches it as it reaches this process. A cancel or the timeout then kills the child
  // alone, not what it started.
  bool own_process_group = true;
  // Open descriptors the child keeps under the same numbers (all others close on exec).
  std::vector<int> inherit_fds;
};

struct ProcessResult {
  bool started = false;      // false: the program could not be run (see start_error)
  int exit_code = -1;        // -1 when it ended by a signal
  bool killed = false;       // ended through cancel or the timeout
  std::string output;        // what was read (all modes but WaitVisible); see kKeptOutputTail
  bool output_cut = false;   // `output` holds only the tail of what was read
  std::string start_error;   // why it did not start
  std::string command_line;  // the argument vector quoted for reports
  bool ok() const { return started && !killed && exit_code == 0; }
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// While one lives, every RunProcess on the thread that made it also ends its child when
// `flag` is set (besides the run's own `cancel`): a long job stops every tool it runs
// through one flag. Scopes nest; Release() ends one early (work that must not be
// stopped any more, such as putting a target back in order).
class CancelScope {
 public:
  explicit CancelScope(const std::atomic<bool>* flag);
  ~CancelScope() { Release(); }
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;
  void Release();

 private:
  const std::atomic<bool>* previous_ = nullptr;
  bool active_ = true;
};

// The argument vector as one line for logs and reports ("a b 'c d'").
std::string QuoteCommandLine(const std::vector<std::string>& argv);

// Splits blocks into lines with carry-over (pure; used by RunProcess, exposed for tests).
class LineSplitter {
 public:
  template <typename F>
  void Feed(const std::string& block, F&& on_line) {
    pending_ += block;
    size_t start = 0;
    for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
      size_t end = nl;
      if (end > start && pending_[end - 1] == '\r') --end;
      on_line(pending_.substr(start, end - start));
    }
    pending_.erase(0, start);
  }
  // The unfinished last line, if any (call at the end of the stream).
  template <typename F>
  void Flush(F&& on_line) {
    if (!pending_.empty()) {
      if (pending_.back() == '\r') pending_.pop_back();
      on_line(pending_);
    }
    pending_.clear();
  }

 private:
  std::string pending_;
};

// Finds a program on PATH; empty when it is not there.
std::filesystem::path FindProgram(const std::string& name);

}  // namespace velmo
