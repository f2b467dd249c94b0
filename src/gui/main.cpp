#include <QApplication>

#include "gui/form_main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("VELMO");
  velmo::gui::TFormMain window;
  if (!window.Start()) return 1;
  window.show();
  return app.exec();
}
