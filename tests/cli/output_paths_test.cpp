// Needs installed programs: 7z mtools
// The files velmo-cli writes where the person says: never through a symbolic link or
// onto a device, never into a folder it would have to create; "-" is standard output.

#include <gtest/gtest.h>

#include <fstream>

#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Holds one software entry; its rule text x|boot is what the decipher tests look for in the
// output.
constexpr const char* kPlain = R"(<?xml version="1.0" encoding="utf-8"?>
<catalogue date="2026-12-01-10:30">
  <software ID="s-1" name="One" supporto="w"><regole><regola name="Extract">x|boot</regola></regole></software>
</catalogue>
)";

struct OutputPathsTest : ::testing::Test {
  TempDir dir;
  fs::path home = dir.path() / "home";
  fs::path plain = dir.path() / "plain.xml";
  fs::path stored = dir.path() / "stored.xml";

  void SetUp() override {
    fs::create_directories(home);
    std::ofstream(plain) << kPlain;
    // The enciphered copy is made by velmo-cli itself, so the decipher cases have valid input. An
    // assertion failing here stops the test before its body runs.
    ProcessResult r = RunVelmoCli(home, {"catalogue", "encipher", plain.string(), stored.string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
};

TEST_F(OutputPathsTest, CatalogueOutputsRefuseLinksDevicesAndMissingFolders) {
  // The link points at a file with known text; if the text is unchanged afterwards, nothing was
  // written through the link.
  fs::path victim = dir.path() / "victim.txt";
  std::ofstream(victim) << "keep me";
  fs::path link = dir.path() / "link.xml";
  fs::create_symlink(victim, link);
  struct Case {
    fs::path out;
    const char* why;
  } cases[] = {
      {link, "is a symbolic link"},
      {"/dev/null", "is a device"},
      {dir.path() / "no" / "such" / "folder" / "out.xml", "does not exist"},
      {dir.path(), "is not a regular file"},
  };
  // Each command gets input it accepts, plain text to encipher and the stored file to decipher, so
  // every failure comes from the output path alone.
  for (const char* command : {"encipher", "decipher"}) {
    const fs::path& in = std::string(command) == "encipher" ? plain : stored;
    for (const auto& c : cases) {
      ProcessResult r = RunVelmoCli(home, {"catalogue", command, in.string(), c.out.string()}, LaunchMode::ReadMerged);
      EXPECT_NE(r.exit_code, 0) << command << " " << c.out;
      EXPECT_NE(r.output.find(c.why), std::string::npos) << r.output;
    }
  }
  EXPECT_EQ(ReadText(victim), "keep me");
  EXPECT_TRUE(fs::is_symlink(link));
  // The missing folders must not have been made along the way.
  EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST_F(OutputPathsTest, ADashIsStandardOutputAndAPlainFileIsReplaced) {
  // "-" sends the deciphered XML to standard output, which the run reads; no file named "-" may
  // appear in home.
  ProcessResult r = RunVelmoCli(home, {"catalogue", "decipher", stored.string(), "-"}, LaunchMode::ReadHidden);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find(R"(<regola name="Extract">x|boot</regola>)"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(home / "-"));

  fs::path out = dir.path() / "again.xml";
  // An existing regular file is overwritten with the deciphered catalogue.
  std::ofstream(out) << "older";
  r = RunVelmoCli(home, {"catalogue", "decipher", stored.string(), out.string()});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(ReadText(out).value_or("").find("x|boot"), std::string::npos);
}

TEST_F(OutputPathsTest, AStickImageIsNeverALinkADeviceOrInAMissingFolder) {
  // A program folder apart from home, with an entry assigned and selected, so the build reaches
  // the check of its target.
  fs::path program = dir.path() / "program";
  MakeProgramFolder(program);
  // Something to build: a build of nothing is refused before its target is looked at.
  fs::path stand_in = dir.path() / "grub-rescue-cdrom.iso";
  std::ofstream(stand_in) << "a stand-in image";
  for (std::vector<std::string> step :
       {std::vector<std::string>{"--yes", "assign", "s-uti-GRB-0206-01", stand_in.string()},
        {"select", "s-uti-GRB-0206-01"}}) {
    ProcessResult r = RunVelmoCli(program, step, LaunchMode::ReadMerged);
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
  fs::path elsewhere = dir.path() / "elsewhere.img";
  fs::path link = dir.path() / "stick.img";
  // The link is dangling, since elsewhere does not exist, and elsewhere must still not exist after
  // every case.
  fs::create_symlink(elsewhere, link);
  struct Case {
    fs::path image;
    const char* why;
  } cases[] = {{link, "is a symbolic link"},
               {"/dev/null", "is a device"},
               {dir.path() / "missing" / "stick.img", "does not exist"}};
  for (const auto& c : cases) {
    // --yes answers any question, so the run ends on the refusal of the image path.
    ProcessResult r = RunVelmoCli(program, {"--yes", "build-usb", "--image", c.image.string(), "--size", "128M"},
                                  LaunchMode::ReadMerged);
    EXPECT_NE(r.exit_code, 0) << c.image;
    EXPECT_NE(r.output.find(c.why), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(elsewhere));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace velmo
