// The whole-build bar's text while a build runs: the percentage, then the speed and the
// time left when the measure has them.

#include <gtest/gtest.h>

#include <optional>

#include "gui/progress_text.h"

namespace velmo::gui {
namespace {

TEST(BuildBarTextTest, PercentageThenSpeedAndTimeLeftWhenKnown) {
  struct Case {
    std::optional<std::int64_t> speed, left;
    const char* text;
  } cases[] = {
      {std::nullopt, std::nullopt, "%p%"},
      {0, 5, "%p%"},  // a stall: no speed, so no time either
      {3145728, std::nullopt, "%p%   3.00 Mb/s"},
      {3145728, 125, "%p%   3.00 Mb/s   2:05 left"},
      {2048, 3723, "%p%   2.00 Kb/s   1:02:03 left"},
      {1073741824, 0, "%p%   1.00 Gb/s   0:00 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildBarText(c.speed, c.left), c.text) << c.text;
}

TEST(BuildBarTextTest, TimeLeftTexts) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{-4, "0:00"},    {0, "0:00"},       {59, "0:59"},       {61, "1:01"},
               {3599, "59:59"}, {3600, "1:00:00"}, {90061, "25:01:01"}};
  for (const Case& c : cases) EXPECT_EQ(TimeLeftText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace velmo::gui
