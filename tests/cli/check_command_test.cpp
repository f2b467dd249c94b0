// Needs installed programs: 7z

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// A copy of the built program folder, so that the checks write into a folder of their own.
struct CheckCommandTest : ::testing::Test {
  // A fresh temporary folder per test, since gtest builds a new fixture for each one; it stands in
  // for the program folder, so the checks and delete-temp write only here.
  TempDir home;
  // The copied executable sits inside the temporary folder and is passed to RunVelmoCli, so the
  // program runs from this folder rather than from the built one.
  fs::path cli = home.path() / "velmo-cli";

  void SetUp() override {
    const fs::path built = VELMO_HOME_DIR;
    // copy_file throws if the source is missing or the destination already exists; the destination
    // never exists yet because the temporary folder is new.
    fs::copy_file(built / "velmo-cli", cli);
    fs::copy_file(built / "VELMO_1", home.path() / "VELMO_1");
    // CFG is optional in the build folder; when it is present its whole tree is copied, so the
    // check sees the same settings as the built program.
    if (fs::exists(built / "CFG")) fs::copy(built / "CFG", home.path() / "CFG", fs::copy_options::recursive);
  }
  ProcessResult Run(std::vector<std::string> args) {
    return RunVelmoCli(home.path(), std::move(args), LaunchMode::ReadHidden, cli);
  }
};

TEST_F(CheckCommandTest, EveryProbeWithALinuxToolPasses) {
  auto run = Run({"check"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Each expected line is searched for as a substring anywhere in the output, so their order is
  // not checked.
  for (const char* line :
       {"Check if create, modify, copy files..", "Test files operations went well", "Test operation on 7z went well",
        "Test operation on Wget went well", "Test operation on Mkisofs went well",
        "Test operation on BCDedit not available on this system", "Test operation on Gsar went well",
        "Verification successful!!"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  EXPECT_EQ(run.output.find("went wrong"), std::string::npos) << run.output;
  // The settings give the temporary folder; the check leaves it empty.
  EXPECT_TRUE(fs::is_directory(home.path() / "Temp"));
  // If Temp were missing, is_empty would throw instead of failing an expectation; the is_directory
  // check above reports that case first.
  EXPECT_TRUE(fs::is_empty(home.path() / "Temp"));
}

TEST_F(CheckCommandTest, APlainTargetFolderFailsOnSyslinuxOnly) {
  TempDir target;
  auto run = Run({"check", "--target", target.path().string()});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("Test operations on USB went well"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Test operation on Syslinux went wrong"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Verification was negative!!"), std::string::npos) << run.output;
  // Each test's line (the status and the report saying the same are one line): only
  // syslinux failed.
  std::vector<std::string> wrong;
  // Splits the output on '\n'; with a trailing newline, start reaches size() and the loop ends
  // without an empty last line.
  size_t start = 0;
  while (start < run.output.size()) {
    size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    std::string line = run.output.substr(start, end - start);
    // Lines starting with '[' are not counted, and an empty line never reaches line[0] because
    // find fails first.
    if (line.find("went wrong") != std::string::npos && line[0] != '[') wrong.push_back(line);
    start = end + 1;
  }
  // Vector equality checks the count as well as the text, so a second failing line, even the same
  // one, fails the test.
  EXPECT_EQ(wrong, (std::vector<std::string>{"Test operation on Syslinux went wrong"})) << run.output;
}

TEST_F(CheckCommandTest, DeleteTempEmptiesTempAndDropsUnfinishedDownloads) {
  WriteText(home.path() / "Temp" / "VELMO" / "syslinux.cfg", "x");
  WriteText(home.path() / "ISO" / "a.iso.temp", "x");
  WriteText(home.path() / "ISO" / "a.iso", "x");
  auto run = Run({"delete-temp"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(fs::is_empty(home.path() / "Temp"));
  // Only the .temp download is removed; the finished a.iso next to it must stay.
  EXPECT_FALSE(fs::exists(home.path() / "ISO" / "a.iso.temp"));
  EXPECT_TRUE(fs::exists(home.path() / "ISO" / "a.iso"));
  EXPECT_NE(run.output.find("temp files deleted"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace velmo
