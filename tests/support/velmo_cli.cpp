#include "support/velmo_cli.h"

namespace velmo {

ProcessResult RunVelmoCli(const std::filesystem::path& home, std::vector<std::string> args, LaunchMode mode,
                          const std::filesystem::path& program) {
  const std::filesystem::path cli = program.empty() ? std::filesystem::path(VELMO_HOME_DIR) / "velmo-cli" : program;
  args.insert(args.begin(), {cli.string(), "--home", home.string()});
  ProcessOptions options;
  options.mode = mode;
  options.timeout_ms = 120000;
  return RunProcess(args, options);
}

}  // namespace velmo
