/*
 * Builds the texts shown while a build runs. ProgressAnimation hands out one arrow-and-spinner
 * frame per call and then advances its two counters. TimeLeftText formats a count of seconds, and
 * BuildBarText turns the speed and time left into the format string of the whole-build bar.
 */
#include "gui/progress_text.h"

#include <cstdio>

#include "app/format.h"

namespace velmo::gui {

std::string ProgressAnimation::Next() {
  static const char* const kArrows[8] = {
      "", "->", "-> -> ", "-> -> ->", "-> -> -> ->", "-> -> -> -> ->", "-> -> -> -> -> ->", "-> -> -> -> -> -> ->"};
  static const char kSpinner[8] = {'/', '-', '\\', '|', '/', '-', '\\', '|'};
  // arrows_ reaches 8 after the frame with seven arrows and the last spinner phase, so it wraps
  // here, at the start of the next call.
  if (arrows_ >= 8) arrows_ = 0;
  std::string frame = std::string(kArrows[arrows_]) + kSpinner[spinner_];
  if (spinner_ == 7) {
    spinner_ = 0;
    ++arrows_;
  } else {
    ++spinner_;
  }
  return frame;
}

std::string TimeLeftText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const long long s = seconds;
  char text[32];
  // 3725 s gives "1:02:05"; below an hour there is no hour field, so 125 s gives "2:05".
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

std::string BuildBarText(std::optional<std::int64_t> bytes_per_second, std::optional<std::int64_t> seconds_left) {
  std::string text = "%p%";
  if (!bytes_per_second || *bytes_per_second <= 0) return text;
  text += "   " + FormatSize(*bytes_per_second) + "/s";
  if (seconds_left) text += "   " + TimeLeftText(*seconds_left) + " left";
  return text;
}

}  // namespace velmo::gui
