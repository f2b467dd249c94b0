/*
 * Gives the main window its title; Start always returns true.
 */
#include "gui/form_main.h"

namespace velmo::gui {

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) { setWindowTitle("VELMO"); }

bool TFormMain::Start() { return true; }

}  // namespace velmo::gui
