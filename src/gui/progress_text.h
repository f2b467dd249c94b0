#pragma once
// The animation shown after the status label while a build runs: a growing row of
// arrows and a spinner. Pure: the window keeps one and asks for the next frame on each
// tick of the build timer.

#include <cstdint>
#include <optional>
#include <string>

namespace velmo::gui {

class ProgressAnimation {
 public:
  // ProgressText: the frame for the current counters, then advances them. The spinner
  // turns through eight phases; after its last phase the arrows grow by one, and seven
  // arrows start again from none.
  std::string Next();
  void Reset() { arrows_ = spinner_ = 0; }

  int arrows() const { return arrows_; }
  int spinner() const { return spinner_; }

 private:
  int arrows_ = 0;   // 0 to 7
  int spinner_ = 0;  // 0 to 7
};

// The text of the whole-build bar while a build runs: the bar's percentage ("%p%", which
// the bar fills in), then the speed and the time left when they are known:
// "%p%   12.30 Mb/s   2:05 left". The speed and the time come from a TransferRate.
std::string BuildBarText(std::optional<std::int64_t> bytes_per_second, std::optional<std::int64_t> seconds_left);

// "2:05" or "1:02:03" (negative is 0).
std::string TimeLeftText(std::int64_t seconds);

}  // namespace velmo::gui
