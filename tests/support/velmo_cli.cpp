/*
 * Helpers that run velmo-cli and other programs as a person would: a fresh copy of the built
 * program folder, runs with output and errors merged, a text file read from a stick image with
 * mtools, and a pseudo-terminal run that types Ctrl+C at a prompt. RunCopiedCli and StickImageText
 * both go through RunMerged and its environment setting.
 */
#include "support/velmo_cli.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo {

void CopyBuiltProgramFolder(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  // fs::copy throws if a target file already exists, so home must not hold the folder's files yet.
  fs::copy(VELMO_HOME_DIR, home, fs::copy_options::recursive);
  for (const char* scratch : {"log", "Temp", "tools"}) fs::remove_all(home / scratch);
  for (const char* state : {"charger.xml", "iso_loaded.xml"}) fs::remove(home / "CFG" / state);
}

ProcessResult RunMerged(const std::vector<std::string>& argv, int timeout_ms) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.timeout_ms = timeout_ms;
  options.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  return RunProcess(argv, options);
}

ProcessResult RunCopiedCli(const std::filesystem::path& home, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {(home / "velmo-cli").string(), "--home", home.string(), "--yes"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunMerged(argv);
}

std::string StickImageText(const std::filesystem::path& stick, const std::string& path) {
  // mtools reads the partition at that byte offset; with errors merged, a failed read returns
  // mtools' message, not an empty string.
  return RunMerged({"mtype", "-i", stick.string() + "@@1048576", "::/" + path}, 30000).output;
}

ProcessResult RunVelmoCli(const std::filesystem::path& home, std::vector<std::string> args, LaunchMode mode,
                          const std::filesystem::path& program) {
  const std::filesystem::path cli = program.empty() ? std::filesystem::path(VELMO_HOME_DIR) / "velmo-cli" : program;
  args.insert(args.begin(), {cli.string(), "--home", home.string()});
  ProcessOptions options;
  options.mode = mode;
  options.timeout_ms = 120000;
  return RunProcess(args, options);
}

TerminalRun RunOnTerminalPressingCtrlC(std::vector<std::string> argv, const std::string& prompt) {
  std::vector<char*> args;
  // The pointers lead into argv's strings, so argv is taken by value and outlives execv.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  TerminalRun run;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  // execv does not search PATH, so argv[0] must be a path; 127 is the exit status if it cannot
  // start.
  if (pid == 0) {
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // This side keeps the terminal's other end open too: when the program's last
  // descriptor of it closed, reading here would end with EIO while the kernel may still
  // hold its last lines (they were lost now and then). The output is read until the
  // program has ended and nothing more comes.
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  char buffer[4096];
  bool ended = false;
  // Ends only after the child is reaped and three 100 ms polls in a row brought nothing; any data
  // read resets the count.
  for (int quiet_polls = 0; !ended || quiet_polls < 3;) {
    pollfd readable{master, POLLIN, 0};
    if (::poll(&readable, 1, 100) > 0 && (readable.revents & POLLIN) != 0) {
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      quiet_polls = 0;
      run.output.append(buffer, static_cast<size_t>(n));
      // The whole gathered output is searched, so a prompt split across two reads still matches.
      if (!run.pressed && run.output.find(prompt) != std::string::npos) {
        const char ctrl_c = 3;
        run.pressed = ::write(master, &ctrl_c, 1) == 1;
      }
      continue;
    }
    if (slave < 0 && (readable.revents & (POLLHUP | POLLERR)) != 0) break;  // no end kept open here
    if (!ended) ended = ::waitpid(pid, &run.status, WNOHANG) == pid;
    if (ended) ++quiet_polls;
  }
  // Reaps the child when a break ended the loop first.
  if (!ended) ::waitpid(pid, &run.status, 0);
  if (slave >= 0) ::close(slave);
  ::close(master);
  return run;
}

}  // namespace velmo
