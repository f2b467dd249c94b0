// The window's start: the time from the start of the program (QApplication made, the
// first run) or from the window's construction (later runs) to the first paint of the
// main window, offscreen (QT_QPA_PLATFORM=offscreen). The boxes a start may show go to
// a silent port and the Internet check is off, so nothing waits on a person or a network.
// usage: window_first_paint PROGRAM_FOLDER [RUNS]

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/ui_port.h"
#include "gui/main_window/main_window.h"

namespace {

// Notes the first paint event of the window it watches.
class FirstPaint : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_first_paint PROGRAM_FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  velmo::SilentUi ui;
  std::vector<double> later;
  for (int run = 0; run < runs; ++run) {
    if (run > 0) clock.restart();
    FirstPaint watcher;
    {
      velmo::gui::MainWindow window(argv[1]);
      window.SetDialogPort(&ui);
      window.SetInternetCheck(false);
      window.installEventFilter(&watcher);
      if (!window.Start()) {
        std::fprintf(stderr, "the window did not start on %s\n", argv[1]);
        return 1;
      }
      window.show();
      while (!watcher.painted && clock.elapsed() < 60000) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
      const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      if (!watcher.painted) {
        std::fprintf(stderr, "no paint within a minute\n");
        return 1;
      }
      if (run == 0)
        std::printf("window first paint: %.0f ms from the program's start\n", ms);
      else
        later.push_back(ms);
    }
  }
  if (!later.empty()) {
    std::sort(later.begin(), later.end());
    std::printf("window first paint: median %.0f ms from the window's construction over %zu runs\n",
                later[later.size() / 2], later.size());
  }
  return 0;
}
