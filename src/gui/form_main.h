#pragma once
// The main window. It owns the core session and shows what the core reports.

#include <QMainWindow>

namespace velmo::gui {

class TFormMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFormMain(QWidget* parent = nullptr);
  // Runs the start-up sequence; false when the program must end.
  bool Start();
};

}  // namespace velmo::gui
