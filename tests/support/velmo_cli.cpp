#include "support/velmo_cli.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo {

void CopyBuiltProgramFolder(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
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
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  TerminalRun run;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    run.output.append(buffer, static_cast<size_t>(n));
    if (!run.pressed && run.output.find(prompt) != std::string::npos) {
      const char ctrl_c = 3;
      run.pressed = ::write(master, &ctrl_c, 1) == 1;
    }
  }
  ::waitpid(pid, &run.status, 0);
  ::close(master);
  return run;
}

}  // namespace velmo
