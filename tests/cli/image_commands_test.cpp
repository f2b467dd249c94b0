// Needs installed programs: 7z md5sum sha1sum sha256sum
// velmo-cli's image tools as a person runs them: hash and its exit codes, integrity,
// the QEMU tests' refusals, and the burner on this machine (which has no optical drive).

#include <gtest/gtest.h>

#include <fstream>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder as home; home is declared first because a and b are built from
// home.path(), and members are set up in declaration order.
struct ImageCommandsTest : ::testing::Test {
  TempDir home;
  fs::path a = home.path() / "a.iso", b = home.path() / "b.iso";
  void SetUp() override {
    // The two files differ in content, so every digest of a differs from b's. Each temporary
    // stream is closed at the end of its statement, before any run.
    std::ofstream(a) << "first image";
    std::ofstream(b) << "second image";
  }
  ProcessResult Run(std::vector<std::string> args) {
    return RunVelmoCli(home.path(), std::move(args), LaunchMode::ReadMerged);
  }
  // The hash tools print the digest, then a space and the file name, so the text up to the first
  // space is the digest in lower-case hex. If the output has no space, the whole output is kept.
  static std::string Digest(const char* tool, const fs::path& file) {
    ProcessOptions o;
    o.mode = LaunchMode::ReadHidden;
    auto r = RunProcess({tool, file.string()}, o);
    return r.output.substr(0, r.output.find(' '));
  }
};

TEST_F(ImageCommandsTest, HashPrintsTheDigestsAndFailsOnADifference) {
  auto one = Run({"hash", a.string()});
  EXPECT_EQ(one.exit_code, 0) << one.output;
  EXPECT_NE(one.output.find("MD5: " + Digest("md5sum", a)), std::string::npos) << one.output;
  EXPECT_NE(one.output.find("SHA1: " + Digest("sha1sum", a)), std::string::npos);
  EXPECT_NE(one.output.find("SHA256: " + Digest("sha256sum", a)), std::string::npos);

  // A file compared with itself must come out equal with exit code 0; two files with different
  // contents give exit code 1.
  auto same = Run({"hash", a.string(), a.string()});
  EXPECT_EQ(same.exit_code, 0) << same.output;
  EXPECT_NE(same.output.find("The sha256 is the same"), std::string::npos);
  auto differ = Run({"hash", a.string(), b.string()});
  EXPECT_EQ(differ.exit_code, 1) << differ.output;
  EXPECT_NE(differ.output.find("The md5 is different"), std::string::npos);

  auto typed_ok = Run({"hash", a.string(), "--sha256", Digest("sha256sum", a)});
  EXPECT_EQ(typed_ok.exit_code, 0) << typed_ok.output;
  EXPECT_NE(typed_ok.output.find("The sha256 is the same"), std::string::npos);
  std::string upper = Digest("md5sum", a);
  // The cast to unsigned char keeps toupper defined for every byte value.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A digest typed in upper case is the same digest; one digit off is another.
  auto typed_upper = Run({"hash", a.string(), "--md5", upper});
  EXPECT_EQ(typed_upper.exit_code, 0) << typed_upper.output;
  EXPECT_NE(typed_upper.output.find("The md5 is the same"), std::string::npos) << typed_upper.output;
  // This is always a change: a leading F becomes E and anything else becomes F, so "9A..." is sent
  // as "FA...".
  upper[0] = upper[0] == 'F' ? 'E' : 'F';
  auto typed_off = Run({"hash", a.string(), "--md5", upper});
  EXPECT_EQ(typed_off.exit_code, 1) << typed_off.output;
  EXPECT_NE(typed_off.output.find("The md5 is different"), std::string::npos);

  // A file that does not exist only has to give exit code 1; no message is checked.
  auto missing = Run({"hash", (home.path() / "gone.iso").string()});
  EXPECT_EQ(missing.exit_code, 1);
}

TEST_F(ImageCommandsTest, IntegrityOfAFileThatIsNoArchive) {
  // a holds plain text, which the integrity check reports as corrupted, with exit code 1.
  auto run = Run({"integrity", a.string()});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("File " + a.string() + " corrupted"), std::string::npos) << run.output;
}

TEST_F(ImageCommandsTest, QemuTestsRefuseWhatTheyCannotBoot) {
  auto no_target = Run({"test-usb"});
  // With no target at all the exit code is 2, set apart from the 1 that the other refusals give.
  EXPECT_EQ(no_target.exit_code, 2) << no_target.output;
  auto no_image = Run({"test-iso", (home.path() / "gone.iso").string()});
  EXPECT_EQ(no_image.exit_code, 1) << no_image.output;
  EXPECT_NE(no_image.output.find("is not a file"), std::string::npos);
  // A folder that is no offered stick: the warning of the stick commands.
  auto not_stick = Run({"test-usb", "--target", home.path().string()});
  EXPECT_EQ(not_stick.exit_code, 1) << not_stick.output;
  EXPECT_NE(not_stick.output.find("No removable device is connected!"), std::string::npos) << not_stick.output;
}

TEST_F(ImageCommandsTest, NoBurnerHereIsSaidPlainly) {
  // The test is skipped, not failed, where wodim cannot be found. Otherwise both commands must say
  // the burner is missing and exit with 1.
  if (FindProgram("wodim").empty()) GTEST_SKIP() << "wodim is not installed";
  for (const char* command : {"burner", "erase"}) {
    auto run = Run({command});
    EXPECT_EQ(run.exit_code, 1) << command << ": " << run.output;
    EXPECT_NE(run.output.find("Burner not found"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace velmo
