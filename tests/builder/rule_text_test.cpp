#include <gtest/gtest.h>

#include "builder/rule_text.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

using Fields = std::vector<std::string>;

TEST(RuleArgumentsTest, SplitsAsTheInterpreterReadsThem) {
  struct Case {
    std::string text;
    Fields fields;
  } cases[] = {
      {"x|boot casper|", {"x", "boot casper"}},  // trailing "|" gives no empty sub-folder
      {"x| boot", {"x", "boot"}},                // leading blank skipped
      {"a||b", {"a", "b"}},                      // empty fields dropped, numbers shift
      {"a|   |b", {"a", "b"}},                   // a blank field is empty once its blanks are skipped
      {"a | b ", {"a ", "b "}},                  // other blanks stay
      {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
      {"cfg|'a|b'|c", {"cfg", "'a|b'", "c"}},  // quotes protect "|" and stay
      {"\"x|y\"z|w", {"\"x|y\"z", "w"}},
      {"'it''s|here'|next", {"'it''s|here'", "next"}},  // a doubled quote does not end the part
      {"a|\"open|to the end", {"a", "\"open|to the end"}},
      {"", {}},
      {"|||", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitRuleArguments(c.text), c.fields) << c.text;
}

TEST(RuleTextTest, ReplacementIgnoresCaseAndReplacesEveryOccurrence) {
  EXPECT_EQ(ReplaceAllNoCase("nomefileiso/NOMEFILEISO/NomeFileISO", "NomeFileISO", "a.iso"), "a.iso/a.iso/a.iso");
  EXPECT_EQ(ReplaceAllNoCase("aaa", "a", "aa"), "aaaaaa");  // no re-scan of what was put in
  EXPECT_EQ(ReplaceAllNoCase("text", "", "x"), "text");
  EXPECT_EQ(SplitWords("  a  b c "), (Fields{"a", "b", "c"}));
}

TEST(RuleTextTest, LinesAreReadAtAnyLineEndAndWrittenWithCrLf) {
  TempDir dir;
  auto file = dir.path() / "f.cfg";
  WriteText(file, "one\r\ntwo\nthree\r\r\nlast");
  EXPECT_EQ(ReadTextLines(file), (Fields{"one", "two", "three", "", "last"}));
  ASSERT_TRUE(WriteTextLines(file, {"a", "", "b"}));
  EXPECT_EQ(ReadText(file), "a\r\n\r\nb\r\n");
  EXPECT_EQ(ReadTextLines(file), (Fields{"a", "", "b"}));
  EXPECT_FALSE(ReadTextLines(dir.path() / "missing").has_value());
}

}  // namespace
}  // namespace velmo
