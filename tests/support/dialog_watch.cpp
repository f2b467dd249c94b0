#include "support/dialog_watch.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace velmo {
namespace {

// How often a waiting watch looks for its dialog. The modal loop runs the timer, so the
// first look after exec() opens the dialog is at most this far away.
constexpr std::chrono::milliseconds kLookEvery{10};

// "velmo::gui::BlacklistDialog" reads as "BlacklistDialog".
std::string ShortName(const char* class_name) {
  const std::string name = class_name;
  const auto colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

std::string Describe(const QWidget* widget) {
  std::string text = ShortName(widget->metaObject()->className());
  if (!widget->windowTitle().isEmpty()) text += " \"" + widget->windowTitle().toStdString() + "\"";
  return text;
}

std::string TestName() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

// A failure caught while act ran, reported again where the test sees it. GTEST_FAIL_AT
// returns, hence a function of its own.
void ReportFatal(const ::testing::TestPartResult& part) {
  GTEST_FAIL_AT(part.file_name() ? part.file_name() : "", part.line_number()) << part.message();
}

void Report(const ::testing::TestPartResult& part) {
  if (part.fatally_failed())
    ReportFatal(part);
  else
    ADD_FAILURE_AT(part.file_name() ? part.file_name() : "", part.line_number()) << part.message();
}

class DialogWatch {
 public:
  DialogWatch(const QMetaObject& type, std::function<void(QDialog*)> act, std::chrono::milliseconds limit,
              ArmedAt armed)
      : type_(type),
        act_(std::move(act)),
        limit_(limit),
        deadline_(limit),
        armed_(armed),
        armed_in_(TestName()),
        name_(ShortName(type.className())) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(kLookEvery);
  }

  bool waiting() const { return state_ == State::kWaiting; }
  bool done() const { return state_ == State::kDone; }

  // The test goes on without this dialog: it never came up.
  void GiveUp(const std::string& why) {
    Finish();
    Fail("WhenShown<" + name_ + ">: no " + name_ + " came up " + why);
  }

 private:
  enum class State { kWaiting, kRunning, kDone };

  void Look() {
    if (state_ != State::kWaiting) return;
    QWidget* top = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(top);
    if (dialog && dialog->isVisible() && type_.cast(dialog)) return Run(dialog);
    if (!deadline_.hasExpired()) return;
    std::string why = "within " + std::to_string(limit_.count()) + " ms";
    if (armed_in_ != TestName()) why += " (armed in " + armed_in_ + ")";
    if (top) why += "; closed the " + Describe(top) + " that was open instead";
    GiveUp(why);
    if (!top) return;
    if (dialog)
      dialog->reject();
    else
      top->close();
  }

  void Run(QDialog* dialog) {
    state_ = State::kRunning;
    timer_.stop();
    const QPointer<QDialog> alive(dialog);
    ::testing::TestPartResultArray caught;
    {
      const ::testing::ScopedFakeTestPartResultReporter spy(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &caught);
      // Nothing may be thrown through Qt's event loop.
      try {
        act_(dialog);
      } catch (const std::exception& error) {
        Fail("WhenShown<" + name_ + ">: the checks threw: " + error.what());
      } catch (...) {
        Fail("WhenShown<" + name_ + ">: the checks threw");
      }
    }
    bool failed = false;
    for (int i = 0; i < caught.size(); ++i) {
      const ::testing::TestPartResult& part = caught.GetTestPartResult(i);
      if (part.passed()) continue;
      failed = true;
      Report(part);
    }
    if (alive && alive->isVisible()) {
      alive->reject();
      if (failed)
        Fail("WhenShown<" + name_ + ">: rejected the " + name_ + " its failed checks left open");
      else
        Fail("WhenShown<" + name_ + ">: the checks left the " + name_ + " open; rejected it");
    }
    Finish();
  }

  // A failure of the watch itself, at the line that armed it.
  void Fail(const std::string& message) const { ADD_FAILURE_AT(armed_.file, armed_.line) << message; }

  void Finish() {
    timer_.stop();
    state_ = State::kDone;
  }

  const QMetaObject& type_;
  std::function<void(QDialog*)> act_;
  std::chrono::milliseconds limit_;
  QDeadlineTimer deadline_;
  ArmedAt armed_;
  std::string armed_in_;
  std::string name_;
  QTimer timer_;
  State state_ = State::kWaiting;
};

std::vector<std::unique_ptr<DialogWatch>>& Watches() {
  static std::vector<std::unique_ptr<DialogWatch>> watches;
  return watches;
}

}  // namespace

void WatchForDialog(const QMetaObject& type, std::function<void(QDialog*)> act, std::chrono::milliseconds limit,
                    ArmedAt armed) {
  auto& watches = Watches();
  // Only finished watches go: one whose act is running is further up the stack.
  std::erase_if(watches, [](const auto& watch) { return watch->done(); });
  for (const auto& watch : watches)
    if (watch->waiting()) watch->GiveUp("before the next WhenShown at line " + std::to_string(armed.line));
  watches.push_back(std::make_unique<DialogWatch>(type, std::move(act), limit, armed));
}

void ExpectWatchedDialogsShown() {
  auto& watches = Watches();
  for (const auto& watch : watches)
    if (watch->waiting()) watch->GiveUp("before the test ended");
  watches.clear();
}

}  // namespace velmo
