// velmo: the window program. The program folder is --home DIR, else VELMO_HOME, else
// the folder of the executable. A failed start-up ends with exit code 1 after its
// message.

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <cstdlib>
#include <filesystem>

#include "gui/main_window/main_window.h"
#include "platform/this_process.h"

namespace {

std::filesystem::path ProgramFolder(const QStringList& arguments) {
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == "--home" && i + 1 < arguments.size())
      return std::filesystem::absolute(arguments[i + 1].toStdString()).lexically_normal();
    if (argument.startsWith("--home="))
      return std::filesystem::absolute(argument.mid(7).toStdString()).lexically_normal();
  }
  if (const char* env = std::getenv("VELMO_HOME"); env && *env)
    return std::filesystem::absolute(env).lexically_normal();
  auto folder = velmo::ExecutableFolder();
  return folder.empty() ? std::filesystem::current_path() : folder;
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
  velmo::gui::MainWindow window(ProgramFolder(QApplication::arguments()));
  if (!window.Start()) return 1;
  window.show();
  return app.exec();
}
