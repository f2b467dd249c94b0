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

// A slip in a command's name says what was typed, the closest commands and where the
// list of commands is, not only "A subcommand is required".
TEST_F(CliOptionsTest, AMistypedCommandSaysWhatAndSuggestsTheClosest) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> said;
  } cases[] = {
      {{"buld-iso", "--output", "x.iso"},
       {"velmo-cli: \"buld-iso\" is not a command; did you mean velmo-cli build-iso?",
        "Run velmo-cli --help for the commands."}},
      // The global options and their values before it are no command.
      {{"--yes", "--home", home.path().string(), "instaled"},
       {"\"instaled\" is not a command; did you mean velmo-cli installed?"}},
      {{"downloads", "strat"},
       {"velmo-cli downloads: \"strat\" is not a command; did you mean velmo-cli downloads start?",
        "Run velmo-cli downloads --help for the commands."}},
      {{"test"}, {"did you mean velmo-cli test-iso, velmo-cli test-link or velmo-cli test-usb?"}},
      {{"xyzzy"}, {"velmo-cli: \"xyzzy\" is not a command.", "Run velmo-cli --help for the commands."}},
  };
  for (const auto& c : cases) {
    ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args[0] << "\n" << r.output;
    for (const auto& text : c.said) EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
    EXPECT_EQ(r.output.find("A subcommand is required"), std::string::npos) << r.output;
  }
  // A command typed right keeps its own error.
  ProcessResult missing = Run({"build-iso"});
  EXPECT_EQ(missing.exit_code, 2) << missing.output;
  EXPECT_NE(missing.output.find("--output is required"), std::string::npos) << missing.output;
  EXPECT_EQ(missing.output.find("is not a command"), std::string::npos) << missing.output;
}

}  // namespace
}  // namespace velmo
