// Needs installed programs: 7z
// velmo-cli's options as people type them: the global ones after the command too, the
// exit codes and an example in each build command's help, --quiet and --json exclusive.

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

struct CliOptionsTest : ::testing::Test {
  TempDir home;
  void SetUp() override { MakeProgramFolder(home.path()); }
  ProcessResult Run(std::vector<std::string> args) {
    return RunVelmoCli(home.path(), std::move(args), LaunchMode::ReadMerged);
  }
};

TEST_F(CliOptionsTest, EachBuildCommandsHelpHasAnExampleAndTheExitCodes) {
  struct Case {
    const char* command;
    const char* example;
  } cases[] = {
      {"build-iso", "velmo-cli build-iso --output "},
      {"build-usb", "velmo-cli build-usb --target "},
      {"update-menu", "velmo-cli update-menu --target "},
      {"uninstall", "velmo-cli uninstall "},
      {"assign", "velmo-cli assign "},
      {"select", "velmo-cli select "},
  };
  for (const auto& c : cases) {
    ProcessResult help = Run({c.command, "--help"});
    EXPECT_EQ(help.exit_code, 0) << c.command << "\n" << help.output;
    EXPECT_NE(help.output.find(c.example), std::string::npos) << c.command << "\n" << help.output;
    EXPECT_NE(help.output.find("130 cancelled"), std::string::npos) << c.command << "\n" << help.output;
  }
  ProcessResult top = Run({"--help"});
  EXPECT_EQ(top.exit_code, 0);
  for (const char* option : {"--quiet", "--json", "--verbose", "Exit codes: 0 done", "130 cancelled"})
    EXPECT_NE(top.output.find(option), std::string::npos) << option << "\n" << top.output;
}

TEST_F(CliOptionsTest, GlobalOptionsAreTakenAfterTheCommand) {
  // Before and after the command alike.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--yes", "deselect", "--all"}, std::vector<std::string>{"deselect", "--all", "--yes"},
        std::vector<std::string>{"deselect", "--yes", "--quiet", "--all"}}) {
    ProcessResult r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << args[0] << " " << args[1] << "\n" << r.output;
    EXPECT_EQ(r.output.find("Run with --help"), std::string::npos) << r.output;
  }
  ProcessResult both = Run({"deselect", "--all", "--quiet", "--json"});
  EXPECT_EQ(both.exit_code, 2) << both.output;
  ProcessResult unknown = Run({"deselect", "--all", "--no-such-option"});
  EXPECT_EQ(unknown.exit_code, 2) << unknown.output;
}

}  // namespace
}  // namespace velmo
