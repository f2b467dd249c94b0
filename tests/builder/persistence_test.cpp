// Needs installed programs: mke2fs blkid
// Persistence files: the size dialog's model, the answers file, and CreaPersistenza
// writing a file of the chosen size formatted with the rule's label, read back with blkid.

#include <gtest/gtest.h>

#include "app/context.h"
#include "app/tool_table.h"
#include "builder/builder_fixture.h"
#include "builder/persistence/persistence.h"
#include "builder/rules/rule_interpreter.h"
#include "platform/process.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// blkid's low-level probe of a file: "TYPE=ext4 LABEL=casper-rw ..." values by name.
std::string Probe(const fs::path& file, const std::string& tag) {
  ProcessOptions o;
  o.mode = LaunchMode::ReadHidden;
  // -p probes the file's own contents, and -o value -s tag prints just that tag's value, or
  // nothing when the tag is absent.
  ProcessResult r = RunProcess({FindProgram("blkid").string(), "-p", "-o", "value", "-s", tag, file.string()}, o);
  std::string value = r.output;
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

// Each case starts from a fresh choice at 512 Mb. Numbers are clamped to 256–4000, so -5 gives 256
// and 99999999999 gives 4000. Text that is not a whole number, such as "abc", "12x" or an empty
// string, falls back to 512. Surrounding spaces are ignored.
TEST(PersistenceChoiceTest, TheBarClampsWhatIsTypedAndTheEditShowsMegabytes) {
  struct Case {
    const char* typed;
    int position;
    const char* shown;
  } cases[] = {{"8000", 4000, "4000 Mb"}, {"100", 256, "256 Mb"},          {" 1024 ", 1024, "1024 Mb"},
               {"abc", 512, "512 Mb"},    {"12x", 512, "512 Mb"},          {"", 512, "512 Mb"},
               {"-5", 256, "256 Mb"},     {"99999999999", 4000, "4000 Mb"}};
  for (const auto& c : cases) {
    PersistenceChoice choice;
    EXPECT_EQ(choice.EditText(), "512 Mb");
    EXPECT_EQ(choice.EditingDone(c.typed), c.shown) << c.typed;
    EXPECT_EQ(choice.Position(), c.position) << c.typed;
    EXPECT_EQ(choice.EnterText(), std::to_string(c.position));
  }
}

class PersistenceTest : public BuilderTest {
 protected:
  void SetUp() override {
    // ResolveTool maps the tool-table path to an installed mke2fs. The test is skipped when there
    // is none.
    if (!ResolveTool("Tools\\Mke2fs.exe")) GTEST_SKIP() << "mke2fs is not installed (e2fsprogs)";
    fs::create_directories(ctx.cfg());
    // Not a direct build, so the base is the temporary folder.
    th.options.Direct = false;
    // The serial ends up in the overlay file's name and label.
    th.target.Serial = "1A2B-3C4D";
    RegisterPersistenceRuleCommands(table);
    // A 4 Mb size keeps each created file small. In the rules below, the second field is a create
    // flag and the third a format choice, not a size.
    entry.Persistence = "4";
  }
  void Run(const std::string& arguments) {
    th.options.PersistenceOn = true;
    // The commands come from the local table the fixture registered, and the option is switched on
    // before each run.
    RunRule(th, entry, "CreaPersistenza", arguments, table);
  }
  RuleCommandTable table;
};

TEST_F(PersistenceTest, AnswersAreAppendedAsTheSelectionReadsThemAndClearedWhenTheDialogOpens) {
  ASSERT_TRUE(SavePersistenceAnswer(ctx, "s-lnx-A", 1024, true));
  ASSERT_TRUE(SavePersistenceAnswer(ctx, "s-lnx-B", 256, false));
  // Each answer is one ID|size|flag line ending in CRLF, with true written as 1.
  EXPECT_EQ(ReadText(PersistenceAnswers(ctx)).value_or(""), "s-lnx-A|1024|1\r\ns-lnx-B|256|0\r\n");
  ClearPersistenceAnswers(ctx);
  EXPECT_FALSE(fs::exists(PersistenceAnswers(ctx)));
}

TEST_F(PersistenceTest, TheFileHasTheChosenSizeAndTheRulesFileSystemAndLabel) {
  struct Case {
    std::string rule;
    std::string file;
    std::string type;  // "" for mke2fs's default (ext2 on Debian)
    std::string label;
  } cases[] = {
      {"casper-rw|1|1", "casper-rw", "", "casper-rw"},
      {"persistence|1|ext4", "persistence", "ext4", "persistence"},
      {"live/home-rw.img|1|ext3", "live/home-rw.img", "ext3", "home-rw"},
      // An overlay carries the stick's serial; ext labels keep 16 characters.
      {"overlay|1|1", "overlay-VELMO-1A2B-3C4D", "", "overlay-VELMO-1A"},
  };
  for (const auto& c : cases) {
    events.clear();
    th.entry.Failures.clear();
    Run(c.rule);
    fs::path file = base() / c.file;
    ASSERT_TRUE(th.entry.Failures.empty()) << c.rule << ": " << th.entry.Failures.front();
    ASSERT_TRUE(fs::is_regular_file(file)) << c.rule;
    // 4u << 20 is 4 MiB, matching the entry's Persistence of 4.
    EXPECT_EQ(fs::file_size(file), 4u << 20) << c.rule;
    std::string type = Probe(file, "TYPE");
    if (c.type.empty())
      EXPECT_TRUE(type == "ext2" || type == "ext4") << c.rule << ": " << type;
    else
      EXPECT_EQ(type, c.type) << c.rule;
    EXPECT_EQ(Probe(file, "LABEL"), c.label) << c.rule;
    // The bar counts megabytes up to the size.
    ASSERT_FALSE(Of("bar1max").empty());
    // The maximum and the last position are both 4, one step per megabyte.
    EXPECT_EQ(Of("bar1max").back().value, 4);
    EXPECT_EQ(Of("bar1").back().value, 4);
    EXPECT_EQ(Of("status").back().text, "Persistence file created!");
  }
  std::string log = DailyLog();
  EXPECT_NE(log.find("Persistence created --> 4 mb"), std::string::npos);
  EXPECT_NE(log.find("Persistence formatted --> 4 mb"), std::string::npos);
}

TEST_F(PersistenceTest, AnExistingFileStaysUnlessOverwriteIsTicked) {
  Put("casper-rw", "keep me");
  entry.Overwrite = false;
  Run("casper-rw|1|1");
  EXPECT_EQ(Get("casper-rw"), "keep me");
  // Without Overwrite the file stays, the skip goes to the daily log, and the entry does not fail.
  EXPECT_NE(DailyLog().find("File of persistence exit and it isn't overwritable"), std::string::npos);
  EXPECT_TRUE(th.entry.Failures.empty());

  entry.Overwrite = true;
  Run("casper-rw|1|1");
  // With Overwrite the same file is recreated at full size and formatted.
  EXPECT_EQ(fs::file_size(base() / "casper-rw"), 4u << 20);
  EXPECT_EQ(Probe(base() / "casper-rw", "LABEL"), "casper-rw");
}

TEST_F(PersistenceTest, WithoutTheCreateFlagOnlyAnEmptyFileIsLeft) {
  // Any create flag other than 1, including a non-number, leaves only an empty file.
  for (const char* flag : {"0", "2", "DirEstrazione"}) {
    fs::remove(base() / "casper-rw");
    Run(std::string("casper-rw|") + flag + "|1");
    ASSERT_TRUE(fs::exists(base() / "casper-rw")) << flag;
    EXPECT_EQ(fs::file_size(base() / "casper-rw"), 0u) << flag;
  }
  // Created but not formatted: zeros only.
  fs::remove(base() / "casper-rw");
  // Create flag 1 with format 0 writes the full size as zeros, so blkid finds no file system.
  Run("casper-rw|1|0");
  EXPECT_EQ(fs::file_size(base() / "casper-rw"), 4u << 20);
  EXPECT_EQ(Probe(base() / "casper-rw", "TYPE"), "");
}

TEST_F(PersistenceTest, AFileOverFat32sLimitFailsTheEntryBeforeAnythingIsWritten) {
  struct Case {
    const char* file_system;
    const char* size;
    bool fails;
  } cases[] = {{"FAT32", "4096", true}, {"FAT32", "8000", true}, {"FAT32", "abc", true}, {"FAT32", "0", true}};
  for (const auto& c : cases) {
    th.entry.Failures.clear();
    th.target.FileSystem = c.file_system;
    entry.Persistence = c.size;
    Run("casper-rw|1|1");
    EXPECT_EQ(!th.entry.Failures.empty(), c.fails) << c.size;
    EXPECT_FALSE(fs::exists(base() / "casper-rw")) << c.size;
  }
  th.entry.Failures.clear();
  entry.Persistence = "4096";
  th.target.FileSystem = "FAT32";
  Run("casper-rw|1|1");
  // A single refusal gives exactly one failure message.
  ASSERT_EQ(th.entry.Failures.size(), 1u);
  EXPECT_NE(th.entry.Failures[0].find("does not fit on FAT32"), std::string::npos) << th.entry.Failures[0];
}

TEST_F(PersistenceTest, FormattingAnExistingFileLabelsItWithItsName) {
  fs::path file = dir.path() / "my-persist.dat";
  {
    std::ofstream out(file, std::ios::binary);
    // 4 MiB of zeros gives mke2fs room to format.
    out << std::string(4 << 20, '\0');
  }
  // An empty string means success. The label is the file name without its extension.
  EXPECT_EQ(FormatPersistenceFile(ctx, file), "");
  EXPECT_EQ(Probe(file, "LABEL"), "my-persist");
  // A file mke2fs cannot use is reported, not passed as formatted.
  fs::path tiny = dir.path() / "tiny";
  // A one-byte file is too small for mke2fs, so a non-empty error comes back.
  std::ofstream(tiny) << "x";
  EXPECT_NE(FormatPersistenceFile(ctx, tiny), "");
}

}  // namespace
}  // namespace velmo
