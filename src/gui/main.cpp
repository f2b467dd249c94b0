// velmo: the window program. Its files are where velmo-cli's are (app/folder_layout.h):
// --home DIR, else VELMO_HOME, else the folder of the executable, else the installed
// program's folders. A failed start-up ends with exit code 1 after its message.

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <string>

#include "app/folder_layout.h"
#include "gui/main_window/main_window.h"

namespace {

// The value of --home DIR or --home=DIR; empty when not given.
std::string HomeOption(const QStringList& arguments) {
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == "--home" && i + 1 < arguments.size()) return arguments[i + 1].toStdString();
    if (argument.startsWith("--home=")) return argument.mid(7).toStdString();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("VELMO");
  // The installed desktop entry and icon carry the application ID: desktops match the
  // window with its entry by this name, and the icon comes from the icon theme (none
  // when running in place: the window then keeps Qt's default).
  QApplication::setDesktopFileName("org.velmo.Velmo");
  QApplication::setWindowIcon(QIcon::fromTheme("org.velmo.Velmo"));
  velmo::gui::MainWindow window(velmo::FolderLayoutOfThisProcess(HomeOption(QApplication::arguments())));
  if (!window.Start()) return 1;
  window.show();
  return app.exec();
}
