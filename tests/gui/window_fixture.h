#pragma once
// The main window on a program folder made from data/catalogue, with every box and
// dialog going to a ScriptedUi (so nothing blocks) and no Internet check. Needs
// QT_QPA_PLATFORM=offscreen (CTest sets it).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "catalogue/catalogue_view.h"
#include "gui/main_window/catalogue_page.h"
#include "gui/main_window/main_window.h"
#include "gui/widgets.h"
#include "support/dialog_watch.h"
#include "support/program_folder.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo::gui {

// One QApplication for the whole test program.
inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "velmo_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct WindowTest : ::testing::Test {
  TempDir dir;
  std::filesystem::path home = dir.path() / "velmo";
  std::filesystem::path images = dir.path() / "images";
  ScriptedUi ui;
  std::unique_ptr<MainWindow> window;
  std::optional<int> quit_code;  // what the window asked the program to end with

  // The part of the question a file 7-Zip cannot read as an image raises at assignment.
  static constexpr const char* kNotAnImage = "as a disc or disk image";

  void SetUp() override {
    Application();
    // The images of these tests are sparse stand-ins: the person says Yes to them.
    ui.standing_answers = {{kNotAnImage, true}};
    MakeProgramFolder(home);
    std::filesystem::create_directories(images);
    OpenWindow();
  }

  void TearDown() override {
    ExpectWatchedDialogsShown();  // a WhenShown whose dialog never came up fails this test
    window.reset();
  }

  void OpenWindow() {
    window = std::make_unique<MainWindow>(home);
    window->SetDialogPort(&ui);
    window->SetInternetCheck(false);
    window->SetQuit([this](int code) { quit_code = code; });
    ASSERT_TRUE(window->Start()) << (ui.messages.empty() ? "" : ui.messages.back().text);
  }

  // An image file of `size` bytes (sparse) in the images folder.
  std::filesystem::path Image(const std::string& name, std::uintmax_t size) {
    std::filesystem::path file = images / name;
    std::ofstream(file).close();
    std::filesystem::resize_file(file, size);
    return file;
  }

  CatalogueListView* View(int list) { return window->Section(list)->view(); }

  int RowNamed(int list, const std::string& name) {
    CatalogueListView* view = View(list);
    for (int row = 0; row < view->rowCount(); ++row)
      if (view->item(row, 0)->text().toStdString() == name) return row;
    return -1;
  }

  std::vector<std::string> RowNames(int list) {
    std::vector<std::string> names;
    for (int row = 0; row < View(list)->rowCount(); ++row)
      names.push_back(View(list)->item(row, 0)->text().toStdString());
    return names;
  }

  // What a person does with the mouse on the row's check box.
  void ClickCheck(int list, int row) {
    QTableWidgetItem* cell = View(list)->item(row, 0);
    cell->setCheckState(cell->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }

  // setISOfolder with the file dialog answered by `file`.
  void AssignByDialog(int list, const std::string& entry_name, const std::filesystem::path& file) {
    ui.choices.push_back(file.string());
    window->setISOfolder(list, RowNamed(list, entry_name));
  }
};

}  // namespace velmo::gui
