#pragma once
// WhenShown: checks on a modal dialog that the code under test opens with exec(), run from
// inside that dialog's own event loop. exec() returns only once the dialog closes, so a check
// that fails, or checks that leave the dialog open, must not keep it waiting: the watch
// rejects such a dialog, exec() returns, and the test fails where it is instead of hanging
// until the test runner gives up on it.
//
// Needs a QApplication. Each watch serves one dialog. Fixtures that use it call
// ExpectWatchedDialogsShown() in TearDown, so that a dialog that never came up fails the
// test that was waiting for it.

#include <QDialog>
#include <chrono>
#include <functional>
#include <type_traits>
#include <utility>

namespace velmo {

// How long a watch waits for its dialog, counted from WhenShown. A safety net for a test
// that is stuck in another modal loop, not a speed target: it is far above what any dialog
// needs and far below the test runner's limit.
inline constexpr std::chrono::milliseconds kDialogWaitLimit{30000};

// The line that armed a watch. (Taken with GCC's and clang's __builtin_FILE and
// __builtin_LINE as default arguments, which give the caller's place as
// std::source_location does: the clang of clang-tidy has no std::source_location.)
struct ArmedAt {
  const char* file;
  int line;
};

// The untyped watch behind WhenShown: `act` runs on the first visible modal dialog that
// inherits `type`.
void WatchForDialog(const QMetaObject& type, std::function<void(QDialog*)> act, std::chrono::milliseconds limit,
                    ArmedAt armed);

// Runs `act(dialog)` once a D is the active modal dialog, then makes sure it is closed:
// - the failures of act's checks (ASSERT_* included) are reported at their own lines;
//   an exception escaping act is a failure too;
// - a dialog still open after act is rejected, and that is one more failure;
// - when no D comes up within `limit`, the test fails; a modal widget open instead is
//   closed, so the loop the test is stuck in returns.
// A watch armed while an earlier one is still waiting fails the earlier one and replaces it
// (a nested dialog's watch is armed from within the outer dialog's act).
template <typename D, typename F>
void WhenShown(F act, std::chrono::milliseconds limit = kDialogWaitLimit, const char* armed_file = __builtin_FILE(),
               int armed_line = __builtin_LINE()) {
  static_assert(std::is_base_of_v<QDialog, D>, "WhenShown watches a QDialog");
  WatchForDialog(
      D::staticMetaObject, [act = std::move(act)](QDialog* dialog) mutable { act(static_cast<D*>(dialog)); }, limit,
      ArmedAt{armed_file, armed_line});
}

// Fails the running test for every watch whose dialog never came up (at the line that armed
// it), and drops all watches.
void ExpectWatchedDialogsShown();

}  // namespace velmo
