#pragma once
// The animation shown after the status label while a build runs: a growing row of
// arrows and a spinner. Pure: the window keeps one and asks for the next frame on each
// tick of the build timer.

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

}  // namespace velmo::gui
