// "Add item to menu" of the Extra menu: the dialog ExtraItemDialog, its error labels,
// what it stores in extra.ini, and the menu shown again afterwards.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "gui/dialogs/extra_item_dialog.h"
#include "menus/extra_ini.h"
#include "menus/extra_menu.h"
#include "support/dialog_watch.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

// The captions of the Extra menu's sub-menu `title`; empty when it is not there.
// A caption as the menu shows it: without its accelerator's "&" ("&&" shows one "&").
QString Shown(QString text) {
  text.replace("&&", QString(QChar(0x1)));
  text.remove('&');
  return text.replace(QChar(0x1), '&');
}

QStringList SubMenuItems(QMainWindow& window, const QString& title) {
  QMenu* extra = window.menuBar()->findChild<QMenu*>("MenuExtra");
  if (!extra) return {};
  for (QAction* action : extra->actions())
    if (action->menu() && Shown(action->text()) == title) {
      QStringList captions;
      for (QAction* item : action->menu()->actions()) captions << Shown(item->text());
      return captions;
    }
  return {};
}

constexpr const char* kAppend = "APPEND --config-file=\"find --set-root /menu.lst;configfile /menu.lst\"";

TEST_F(WindowTest, AddItemToMenuChecksTheFieldsStoresTheItemAndShowsIt) {
  // "Add Extra ISO" opens the dialog of the person's own Extra entries (ExtraEntryDialog).
  EXPECT_TRUE(window->Item("MenuExtraAdd")->isEnabled());
  ASSERT_TRUE(window->Item("MenuExtraAddItemMenu")->isEnabled());
  const ExtraIni ini(ExtraIniPath(window->session().ctx));

  WhenShown<ExtraItemDialog>([](ExtraItemDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Useful tools to be used combined with VELMO");
    EXPECT_EQ(dialog->EditName()->text(), "");
    EXPECT_EQ(dialog->EditKernel()->text(), "/boot/grub.exe");
    EXPECT_EQ(dialog->EditAppend()->text(), "APPEND --config-file=\"");
    for (QLabel* error : {dialog->NameError(), dialog->KernelError(), dialog->AppendError()})
      EXPECT_FALSE(error->isVisibleTo(dialog));
    dialog->EditKernel()->clear();
    dialog->BtnSaveClick();
    // Every empty field says so; the dialog stays.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->NameError()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->NameError()->text(), "Insert the name");
    EXPECT_TRUE(dialog->KernelError()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->KernelError()->text(), "Insert the path of kernel");
    EXPECT_FALSE(dialog->AppendError()->isVisibleTo(dialog));
    // Typing into a field hides its own error only.
    dialog->EditName()->setText("Grub4dos");
    EXPECT_FALSE(dialog->NameError()->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->KernelError()->isVisibleTo(dialog));
    dialog->EditKernel()->setText("/boot/grub.exe");
    dialog->EditAppend()->setText(kAppend);
    dialog->BtnSaveClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
  });
  window->Item("MenuExtraAddItemMenu")->trigger();
  EXPECT_EQ(ini.Items(), (std::vector<ExtraItem>{{"Grub4dos", "/boot/grub.exe", kAppend}}));
  EXPECT_TRUE(SubMenuItems(*window, "Item extra menu").contains("Grub4dos"));

  // "Exit" stores nothing; a second item takes the next number.
  WhenShown<ExtraItemDialog>([](ExtraItemDialog* dialog) {
    dialog->EditName()->setText("Not kept");
    dialog->BtnExitClick();
  });
  window->Item("MenuExtraAddItemMenu")->trigger();
  EXPECT_EQ(ini.Items().size(), 1u);
  WhenShown<ExtraItemDialog>([](ExtraItemDialog* dialog) {
    dialog->EditName()->setText("Plop");
    dialog->BtnSaveClick();
  });
  window->Item("MenuExtraAddItemMenu")->trigger();
  ASSERT_EQ(ini.Items().size(), 2u);
  EXPECT_EQ(ini.Items()[1].name, "Plop");
  EXPECT_TRUE(ini.HasSection("Item_Menu_1"));
  EXPECT_EQ(SubMenuItems(*window, "Item extra menu"), (QStringList{"Grub4dos", "Plop"}));
}

TEST_F(WindowTest, AddItemToMenuSaysWhenExtraIniCannotBeWritten) {
  const ExtraIni ini(ExtraIniPath(window->session().ctx));
  // A folder where the file should be: nothing can be written there.
  std::filesystem::create_directories(ini.file());
  WhenShown<ExtraItemDialog>([](ExtraItemDialog* dialog) {
    dialog->EditName()->setText("Grub4dos");
    dialog->BtnSaveClick();
    EXPECT_TRUE(dialog->isVisible());
    dialog->BtnExitClick();
  });
  window->Item("MenuExtraAddItemMenu")->trigger();
  EXPECT_TRUE(ui.Showed("could not be written"));
}

}  // namespace
}  // namespace velmo::gui
