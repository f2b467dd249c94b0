// WhenShown, the dialog watch of the window tests: a failed check or a dialog left open
// ends the dialog's modal loop and fails the test, and a dialog that never comes up fails
// the test that waited for it. The failures are caught here with gtest's spy reporter, so
// these tests pass when the watch reports them and fail (or hang) when it does not.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QMessageBox>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/dialog_watch.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

using ::testing::TestPartResult;

struct DialogWatchTest : ::testing::Test {
  void SetUp() override { Application(); }
  void TearDown() override { ExpectWatchedDialogsShown(); }
};

struct Expected {
  TestPartResult::Type type;
  std::string text;  // a part of the failure's message
};

// Checks the failures a spy caught, in order.
void ExpectFailures(const ::testing::TestPartResultArray& caught, const std::vector<Expected>& expected,
                    const std::string& what) {
  ASSERT_EQ(caught.size(), static_cast<int>(expected.size())) << what;
  for (int i = 0; i < caught.size(); ++i) {
    const TestPartResult& part = caught.GetTestPartResult(i);
    EXPECT_EQ(part.type(), expected[i].type) << what << ": " << part.message();
    EXPECT_NE(std::string(part.message()).find(expected[i].text), std::string::npos)
        << what << ": " << part.message() << "\ndoes not say: " << expected[i].text;
    // Every failure points into this file: the check's own line or the line that armed the watch.
    ASSERT_NE(part.file_name(), nullptr) << what;
    EXPECT_TRUE(std::string(part.file_name()).ends_with("dialog_watch_test.cpp")) << what << ": " << part.file_name();
  }
}

TEST_F(DialogWatchTest, FailedChecksAndDialogsLeftOpenEndTheModalLoop) {
  const auto kNonFatal = TestPartResult::kNonFatalFailure;
  const auto kFatal = TestPartResult::kFatalFailure;
  struct Case {
    const char* what;
    std::function<void(QInputDialog*)> act;
    int result;  // what exec() returns
    std::vector<Expected> failures;
  };
  const Case cases[] = {
      {"checks that pass and accept",
       [](QInputDialog* dialog) {
         EXPECT_EQ(dialog->windowTitle(), "Name");
         dialog->accept();
       },
       QDialog::Accepted,
       {}},
      {"a failed check, then accepted: the failure is reported once, the dialog left as it is",
       [](QInputDialog* dialog) {
         EXPECT_EQ(dialog->windowTitle(), "Another name");
         dialog->accept();
       },
       QDialog::Accepted,
       {{kNonFatal, "Another name"}}},
      {"a failed check that leaves the dialog open",
       [](QInputDialog* dialog) { EXPECT_EQ(dialog->windowTitle(), "Another name"); },
       QDialog::Rejected,
       {{kNonFatal, "Another name"}, {kNonFatal, "rejected the QInputDialog its failed checks left open"}}},
      {"a failed ASSERT returns before the dialog is accepted",
       [](QInputDialog* dialog) {
         ASSERT_EQ(dialog->textValue().toStdString(), "typed");
         dialog->accept();
       },
       QDialog::Rejected,
       {{kFatal, "typed"}, {kNonFatal, "rejected the QInputDialog its failed checks left open"}}},
      {"checks that pass but leave the dialog open",
       [](QInputDialog* dialog) { EXPECT_EQ(dialog->windowTitle(), "Name"); },
       QDialog::Rejected,
       {{kNonFatal, "the checks left the QInputDialog open; rejected it"}}},
      {"an exception out of the checks",
       [](QInputDialog*) { throw std::runtime_error("no such field"); },
       QDialog::Rejected,
       {{kNonFatal, "the checks threw: no such field"}, {kNonFatal, "rejected the QInputDialog"}}},
  };
  for (const Case& c : cases) {
    QInputDialog dialog;
    dialog.setWindowTitle("Name");
    bool ran = false;
    int result = -1;
    ::testing::TestPartResultArray caught;
    {
      const ::testing::ScopedFakeTestPartResultReporter spy(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &caught);
      WhenShown<QInputDialog>([&](QInputDialog* shown) {
        ran = true;
        EXPECT_EQ(shown, &dialog);
        c.act(shown);
      });
      result = dialog.exec();
    }
    EXPECT_TRUE(ran) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_FALSE(dialog.isVisible()) << c.what;
    ExpectFailures(caught, c.failures, c.what);
  }
}

TEST_F(DialogWatchTest, ADialogThatNeverComesUpFailsTheTestThatWaitedForIt) {
  bool ran = false;
  WhenShown<QInputDialog>([&ran](QInputDialog*) { ran = true; });
  ::testing::TestPartResultArray caught;
  {
    const ::testing::ScopedFakeTestPartResultReporter spy(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &caught);
    ExpectWatchedDialogsShown();
  }
  EXPECT_FALSE(ran);
  ExpectFailures(caught, {{TestPartResult::kNonFatalFailure, "no QInputDialog came up before the test ended"}},
                 "never shown");
}

TEST_F(DialogWatchTest, ANewWatchFailsTheOneStillWaiting) {
  bool first = false;
  bool second = false;
  WhenShown<QInputDialog>([&first](QInputDialog* dialog) {
    first = true;
    dialog->accept();
  });
  QInputDialog dialog;
  ::testing::TestPartResultArray caught;
  {
    const ::testing::ScopedFakeTestPartResultReporter spy(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &caught);
    WhenShown<QInputDialog>([&second](QInputDialog* dialog) {
      second = true;
      dialog->accept();
    });
  }
  ExpectFailures(caught, {{TestPartResult::kNonFatalFailure, "no QInputDialog came up before the next WhenShown"}},
                 "replaced");
  // The dialog goes to the new watch only.
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
}

TEST_F(DialogWatchTest, AnotherModalDialogIsClosedWhenTheWatchGivesUp) {
  // No time to wait: the first look finds a message box, not the dialog, and gives up.
  bool ran = false;
  QMessageBox box(QMessageBox::Question, "Replace", "Replace the file?", QMessageBox::Yes | QMessageBox::No);
  ::testing::TestPartResultArray caught;
  {
    const ::testing::ScopedFakeTestPartResultReporter spy(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &caught);
    WhenShown<QInputDialog>([&ran](QInputDialog*) { ran = true; }, std::chrono::milliseconds(0));
    box.exec();
  }
  EXPECT_FALSE(ran);
  EXPECT_FALSE(box.isVisible());
  ExpectFailures(caught,
                 {{TestPartResult::kNonFatalFailure,
                   "no QInputDialog came up within 0 ms; closed the QMessageBox \"Replace\" that was open instead"}},
                 "another dialog");
}

}  // namespace
}  // namespace velmo::gui
