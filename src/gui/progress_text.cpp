#include "gui/progress_text.h"

namespace velmo::gui {

std::string ProgressAnimation::Next() {
  static const char* const kArrows[8] = {
      "", "->", "-> -> ", "-> -> ->", "-> -> -> ->", "-> -> -> -> ->", "-> -> -> -> -> ->", "-> -> -> -> -> -> ->"};
  static const char kSpinner[8] = {'/', '-', '\\', '|', '/', '-', '\\', '|'};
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

}  // namespace velmo::gui
