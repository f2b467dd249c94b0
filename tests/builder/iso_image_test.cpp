/*
 * Tests the ISO writer and the parsers for its output. WriteIsoImage runs against a fixture whose
 * SetUp points the output at a file that already holds older text. Each test can then tell whether
 * a failed or refused run replaced that file or left it alone. Beside lists whatever else sits in
 * the output folder after a run, which catches a temporary image left behind. IsoWriterPercent,
 * IsoWriterHundredths and IsoWriterError are fed sample lines from both writers, xorriso's UPDATE
 * lines and the bare "done, estimate finish" form, through plain case tables.
 */
#include "builder/iso/iso_image.h"

#include <gtest/gtest.h>

#include "builder/builder_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

class WriteIsoImageTest : public BuilderTest {
 protected:
  void SetUp() override {
    th.options.Mode = "ISO";
    th.options.IsoFile = dir.path() / "out" / "velmo.iso";
    // The folder must exist before WriteText can fill the file. The refused-output test later
    // checks that the writer itself never creates a missing folder.
    fs::create_directories(th.options.IsoFile.parent_path());
    // This known content is what the tests compare against to prove that a failed or refused run
    // did not touch the older image.
    WriteText(th.options.IsoFile, "the older image");
  }
  // Files beside the output other than the output itself (a temporary one left behind).
  std::vector<std::string> Beside() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(th.options.IsoFile.parent_path()))
      if (e.path() != th.options.IsoFile) names.push_back(e.path().filename().string());
    return names;
  }
};

// A failed run leaves the older file of that name as it was and no temporary file.
TEST_F(WriteIsoImageTest, AFailedRunKeepsTheOlderImage) {
  // A temporary folder that does not exist makes the writer fail before it can produce an image.
  th.options.Temp = dir.path() / "no such folder";
  EXPECT_FALSE(WriteIsoImage(th));
  EXPECT_EQ(ReadText(th.options.IsoFile), "the older image");
  EXPECT_TRUE(Beside().empty());
  // The daily log line names the full output path followed by "not created".
  EXPECT_NE(DailyLog().find("ISO " + th.options.IsoFile.string() + " not created"), std::string::npos);
  // The writer's own cause is the build's failure, for the screen.
  EXPECT_NE(th.outcome.Failure.find("could not write the ISO: "), std::string::npos) << th.outcome.Failure;
  // The cause carries the missing folder's name, so the message shows which path was wrong.
  EXPECT_NE(th.outcome.Failure.find("no such folder"), std::string::npos) << th.outcome.Failure;
}

TEST_F(WriteIsoImageTest, ASuccessfulRunReplacesItAndRefusedOutputsAreLeftAlone) {
  // A 2048-byte zero-filled boot file under VELMO, plus one plain file, gives the writer a minimal
  // tree to master.
  WriteText(th.options.Temp / "VELMO" / "isolinux.bin", std::string(2048, '\0'));
  WriteText(th.options.Temp / "hello.txt", "hello");
  ASSERT_TRUE(WriteIsoImage(th)) << DailyLog();
  // An ISO 9660 image starts with a 32768-byte system area, so a larger file holds more than that
  // reserved area.
  EXPECT_GT(fs::file_size(th.options.IsoFile), 32768u);
  // After the replacement no temporary file stays beside the output.
  EXPECT_TRUE(Beside().empty());

  // A link as the output: refused, the file it points to untouched.
  fs::path victim = dir.path() / "victim.bin";
  WriteText(victim, "keep");
  fs::path link = dir.path() / "out" / "link.iso";
  fs::create_symlink(victim, link);
  th.options.IsoFile = link;
  // The earlier successful run must not have set a failure, so the exact message checked below
  // comes from this refusal alone.
  EXPECT_TRUE(th.outcome.Failure.empty()) << th.outcome.Failure;
  EXPECT_FALSE(WriteIsoImage(th));
  EXPECT_EQ(ReadText(victim), "keep");
  // The link is neither replaced by a regular file nor followed to its target.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(th.outcome.Failure, "The ISO cannot be written: " + link.string() + " is a symbolic link");
  // A missing folder is not created.
  th.outcome.Failure.clear();
  th.options.IsoFile = dir.path() / "missing" / "velmo.iso";
  EXPECT_FALSE(WriteIsoImage(th));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  // The failure text says the folder "does not exist" instead of creating it.
  EXPECT_NE(th.outcome.Failure.find("does not exist"), std::string::npos) << th.outcome.Failure;
}

// Each line is parsed twice, once for a whole percent and once for hundredths of a percent. 45.12%
// gives 45, truncated, and 4512; 99.87% gives 99, not 100. A single decimal such as 7.5% gives
// 750. Lines without an "N% done" figure give nothing from either parser, and so do "% done" with
// no number and "1234.00% done".
TEST(IsoWriterPercentTest, ProgressLinesOfBothWriters) {
  struct Case {
    const char* line;
    std::optional<int> percent;
    std::optional<int> hundredths;  // what moves the build's bytes through the image
  } cases[] = {
      {"xorriso : UPDATE :  45.12% done", 45, 4512},
      {"xorriso : UPDATE :  4.60% done", 4, 460},
      {" 99.87% done, estimate finish Mon Dec 14 00:10:11 2026", 99, 9987},
      {"xorriso : UPDATE :  100.00% done", 100, 10000},
      {" 7.5% done, estimate finish Mon Dec 14 00:10:11 2026", 7, 750},
      {" 12% done", 12, 1200},
      {"xorriso : UPDATE :       1 files added in 1 seconds", std::nullopt, std::nullopt},
      {"ISO image produced: 146668 sectors", std::nullopt, std::nullopt},
      {"% done", std::nullopt, std::nullopt},
      {"1234.00% done", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Both parsers must agree on which lines carry a figure: either both return a value or both
    // return nullopt.
    EXPECT_EQ(IsoWriterPercent(c.line), c.percent) << c.line;
    EXPECT_EQ(IsoWriterHundredths(c.line), c.hundredths) << c.line;
  }
}

// The first grave message names the cause; without one, the last line does.
TEST(IsoWriterErrorTest, TheCauseOfAFailedRun) {
  // output is the writer's whole captured run; cause is the single line expected back from
  // IsoWriterError.
  struct Case {
    const char* output;
    const char* cause;
  } cases[] = {
      {"xorriso : UPDATE :       1 files added in 1 seconds\n"
       "libburn : SORRY : Failed to open device (a pseudo-drive) : Operation not permitted\n"
       "xorriso : FAILURE : libburn indicates failure with writing.\n"
       "xorriso : NOTE : -return_with SORRY 32 triggered by problem severity FAILURE\n",
       "libburn : SORRY : Failed to open device (a pseudo-drive) : Operation not permitted"},
      {"xorriso : FAILURE : Cannot find path '/x' in loaded ISO image\r\n",
       "xorriso : FAILURE : Cannot find path '/x' in loaded ISO image"},
      {"Using ISOLINUX.BIN\ngenisoimage: Permission denied. Unable to open disc image file '/out.iso'.\n\n",
       "genisoimage: Permission denied. Unable to open disc image file '/out.iso'."},
      {"", ""},
  };
  // A SORRY line before the FAILURE and NOTE lines wins because it comes first. A trailing \r\n is
  // trimmed from the cause. The genisoimage output has no grave level, so its last non-empty line
  // is used and the blank line after it is skipped. Empty output gives an empty cause.
  for (const auto& c : cases) EXPECT_EQ(IsoWriterError(c.output), c.cause) << c.output;
}

}  // namespace
}  // namespace velmo
