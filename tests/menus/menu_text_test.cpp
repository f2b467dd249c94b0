// The text and path helpers the menu writers rely on.

#include <gtest/gtest.h>

#include "menus/menu_text.h"

namespace velmo::menus {
namespace {

// Splitting drops empty and blank fields and trims the space around each field, while quotes
// inside a field are kept as they are; empty text gives no fields.
TEST(MenuTextTest, MenuLinesSplitAtBarsOnlyKeepingQuotes) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  } cases[] = {
      {"Hiren's 'Boot'|kernel /a|  append \"x y\"", {"Hiren's 'Boot'", "kernel /a", "append \"x y\""}},
      {"a||b| ", {"a", "b"}},
      {"", {}},
      {"single", {"single"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitList(c.text, '|'), c.fields) << c.text;
  EXPECT_EQ(SplitList("one; two;;three", ';'), (std::vector<std::string>{"one", "two", "three"}));
}

// Double quote, dollar and backslash each get a backslash in front, so a title can neither close
// its quoted string nor expand a variable.
TEST(MenuTextTest, GrubWordsCannotBeEndedOrExpanded) {
  EXPECT_EQ(GrubQuoted("Say \"hi\" to $HOME \\o/"), "Say \\\"hi\\\" to \\$HOME \\\\o/");
}

}  // namespace
}  // namespace velmo::menus
