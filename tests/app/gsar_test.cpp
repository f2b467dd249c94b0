/*
 * Tests the built-in gsar: DecodeGsarText for colon escapes, SearchAndReplace on byte strings, and
 * RunGsar, which parses gsar-style options and works on files in a given working folder. RunGsar
 * returns an exit code together with its printed output. The run tests use a fresh temporary
 * folder as that working folder.
 */
#include <gtest/gtest.h>

#include "app/gsar.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(GsarTest, EscapesDecode) {
  // From the cases: :: is one colon, a colon with three decimal digits or with x and two hex
  // digits is one byte, and anything else after a colon rejects the whole text; a:000b's expected
  // value needs an explicit length because it contains a NUL.
  struct Case {
    const char* text;
    std::optional<std::string> decoded;
  } cases[] = {
      {"plain", "plain"},
      {"::foo", ":foo"},
      {"::fo:111", ":foo"},
      {"::fo:x6F", ":foo"},
      {":x20:x20:x0d", std::string("  \r")},
      {"a:000b", std::string("a\0b", 3)},
      {":x4", std::nullopt},   // too short
      {":256", std::nullopt},  // not a byte
      {"a:b", std::nullopt},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeGsarText(c.text), c.decoded) << c.text;
}

// Matching resumes after each replacement, so aaaa with aa gives bb and 2, while aaa gives ba and
// 1; an empty search changes nothing and counts 0.
TEST(GsarTest, ReplaceIsBinaryAndNotOverlapping) {
  struct Case {
    std::string data, search, replace;
    bool ignore_case;
    std::string result;
    size_t count;
  } cases[] = {
      {"aaaa", "aa", "b", false, "bb", 2},
      {"aaa", "aa", "b", false, "ba", 1},
      {"Linux LINUX linux", "linux", "BSD", true, "BSD BSD BSD", 3},
      {"Linux LINUX linux", "linux", "BSD", false, "Linux LINUX BSD", 1},
      {std::string("a\0b\0", 4), std::string("\0", 1), "-", false, "a-b-", 2},
      {"keep", "", "x", false, "keep", 0},
      {"delete me", " me", "", false, "delete", 1},
  };
  for (const auto& c : cases) {
    std::string data = c.data;
    // SearchAndReplace edits data in place and returns the number of replacements.
    EXPECT_EQ(SearchAndReplace(data, c.search, c.replace, c.ignore_case), c.count) << c.data;
    EXPECT_EQ(data, c.result) << c.data;
  }
}

struct GsarRunTest : ::testing::Test {
  TempDir dir;
  fs::path File(const char* name) const { return dir.path() / name; }
};

TEST_F(GsarRunTest, OverwriteInPlaceAndJoinedOptions) {
  WriteText(File("menu.cfg"), "APPEND root=LABEL=OLD quiet\r\nappend root=label=old\r\n");
  // -i matches both lines despite their different case, and -o writes the result back into
  // menu.cfg.
  auto run = RunGsar({"-i", "-sLABEL=OLD", "-rLABEL=VELMO", "-o", "menu.cfg"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "menu.cfg: 2 occurrences changed\n");
  EXPECT_EQ(*ReadText(File("menu.cfg")), "APPEND root=LABEL=VELMO quiet\r\nappend root=LABEL=VELMO\r\n");

  WriteText(File("b.cfg"), "x;y;x");
  run = RunGsar({"-ios:x3b", "-r,", "b.cfg"}, dir.path());  // "-ios..." = -i -o -s...
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(*ReadText(File("b.cfg")), "x,y,x");
}

TEST_F(GsarRunTest, InputToOutputNeedsForceToReplaceAFile) {
  WriteText(File("in.txt"), "one two one");
  // With two file names the result goes to the second file and the input is left unchanged.
  auto run = RunGsar({"-sone", "-r1", "in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(*ReadText(File("out.txt")), "1 two 1");
  EXPECT_EQ(*ReadText(File("in.txt")), "one two one");
  run = RunGsar({"-sone", "-rONE", "in.txt", "out.txt"}, dir.path());
  // Writing to an existing output without -f fails with exit 1 and leaves out.txt as it was; with
  // -f it is replaced.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(*ReadText(File("out.txt")), "1 two 1");
  run = RunGsar({"-f", "-sone", "-rONE", "in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(*ReadText(File("out.txt")), "ONE two ONE");
}

TEST_F(GsarRunTest, SearchOnlyAndLineEnds) {
  WriteText(File("s.txt"), "abcabc");
  // -b with no -r prints each match offset in hex, 1 and 4 for bc in abcabc, then the total, and
  // leaves the file unchanged.
  auto run = RunGsar({"-b", "-sbc", "s.txt"}, dir.path());
  EXPECT_EQ(run.output, "s.txt: 0x00000001\ns.txt: 0x00000004\ns.txt: 2 matches found\n");
  EXPECT_EQ(*ReadText(File("s.txt")), "abcabc");
  // -l with no match prints nothing.
  run = RunGsar({"-l", "-szz", "s.txt"}, dir.path());
  EXPECT_EQ(run.output, "");

  WriteText(File("dos.txt"), "a\r\nb\nc\r\n");
  // -ud turns lone LF into CRLF without doubling an existing CRLF; -du turns CRLF back into LF.
  RunGsar({"-ud", "-o", "dos.txt"}, dir.path());
  EXPECT_EQ(*ReadText(File("dos.txt")), "a\r\nb\r\nc\r\n");
  RunGsar({"-du", "-o", "dos.txt"}, dir.path());
  EXPECT_EQ(*ReadText(File("dos.txt")), "a\nb\nc\n");
}

TEST_F(GsarRunTest, RefusesWhatItCannotDo) {
  WriteText(File("a.txt"), "a");
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"-ra", "-o", "a.txt"}},               // no search text
      {{"-sa", "-rb", "a.txt"}},              // replace without output or -o
      {{"-sa", "-rb", "-o", "missing.txt"}},  // no such file
      {{"-sa", "-rb", "-o", "../a.txt"}},     // outside the working folder
      {{"-sa", "-rb", "-o", "/etc/hostname"}},
      {{"-s:xZZ", "-o", "a.txt"}},  // bad escape
      {{"-F", "-sa", "-rb"}},       // standard input
  };
  // Each refused call exits 1 with a message and leaves a.txt unchanged, including paths outside
  // the working folder.
  for (const auto& c : cases) {
    auto run = RunGsar(c.args, dir.path());
    EXPECT_EQ(run.exit_code, 1) << c.args[0] << " " << c.args.back();
    EXPECT_FALSE(run.output.empty());
  }
  EXPECT_EQ(*ReadText(File("a.txt")), "a");
  // With no arguments the output contains usage.
  EXPECT_NE(RunGsar({}, dir.path()).output.find("usage"), std::string::npos);
}

}  // namespace
}  // namespace velmo
