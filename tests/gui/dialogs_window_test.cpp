// The dialogs of the window side: InsertTextDialog in its modes, renaming a row, VgaModeDialog, and
// the font sizes applied to the window.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include "app/font_size.h"
#include "gui/dialogs/general_dialogs.h"
#include "support/dialog_watch.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

// Mode "USB" edits the stored USB timeout, shown first as "400". "4s" is refused with the error
// message and leaves the setting alone, while "-5" is accepted and stored as typed.
TEST_F(WindowTest, TimeoutDialogRefusesAnythingButAWholeNumber) {
  auto& ctx = window->session().ctx;
  auto dialog = InsertTextDialog::Create(ctx, "USB", {}, nullptr, window.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field1()->text(), "400");
  dialog->field1()->setText("4s");
  // Save on text that is not a whole number leaves result() short of Accepted, so the dialog stays
  // up and the stored value is untouched.
  dialog->Save();
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(ui.Showed("Invalid format number"));
  EXPECT_EQ(ctx.settings.ReadString("USB", "TimeoutUSB"), "400");
  dialog->field1()->setText("-5");
  dialog->Save();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(ctx.settings.ReadString("USB", "TimeoutUSB"), "-5");
  // An unknown mode gets no dialog at all: Create returns nullptr instead of a default one.
  EXPECT_EQ(InsertTextDialog::Create(ctx, "no such mode", {}, nullptr, window.get()), nullptr);
}

TEST_F(WindowTest, RenamingARowRefusesATakenName) {
  const int row = RowNamed(kListUtility, "iPXE Network Boot");
  // The watch runs this when openChangeName brings up its InsertTextDialog. The first Save, with a
  // name another row already has, shows the error and keeps the dialog open. The second, with a
  // free name and a description, closes it.
  WhenShown<InsertTextDialog>([](InsertTextDialog* dialog) {
    dialog->field1()->setText("GRUB Rescue CD");  // another entry's name
    dialog->Save();
    EXPECT_TRUE(dialog->isVisible());
    dialog->field1()->setText("Network boot (iPXE)");
    dialog->field2()->setText("Boots from the network.");
    dialog->Save();
  });
  // Runs the rename dialog modally and returns only after the watched checks above have ended it.
  window->openChangeName("NAME_TEXT", kListUtility, row);
  EXPECT_TRUE(ui.Showed("Error changing name"));
  EXPECT_EQ(RowNamed(kListUtility, "iPXE Network Boot"), -1);
  const int renamed = RowNamed(kListUtility, "Network boot (iPXE)");
  ASSERT_GE(renamed, 0);
  // The description typed into field2 ends up at the tail of the row's tooltip.
  EXPECT_TRUE(View(kListUtility)->item(renamed, 0)->toolTip().endsWith("Boots from the network."));
  // The own name is stored and comes back at the next start.
  window.reset();
  OpenWindow();
  EXPECT_GE(RowNamed(kListUtility, "Network boot (iPXE)"), 0);
}

TEST_F(WindowTest, VgaDialogStoresTheCard) {
  auto& ctx = window->session().ctx;
  VgaModeDialog dialog(ctx, window.get());
  EXPECT_EQ(dialog.cards()->currentText(), "cirrus");
  dialog.cards()->setCurrentText("vmware");
  dialog.Save();
  EXPECT_EQ(ctx.settings.ReadString("Qemu", "VGA"), "vmware");
}

TEST_F(WindowTest, FontSizesReachEveryControlAndReset) {
  const double designed = window->ReportEdit()->font().pointSizeF();
  // Ten Increase clicks end at 24 points. The size is stored as "textsize" and applied to the
  // report, the status label and the section views alike.
  for (int i = 0; i < 10; ++i) window->FontItemClick(static_cast<int>(FontItem::Increase));
  EXPECT_EQ(window->session().ctx.settings.ReadInt("Settings", "textsize", 0), 24);
  EXPECT_EQ(window->ReportEdit()->font().pointSize(), 24);
  EXPECT_EQ(window->StatusLabel()->font().pointSize(), 24);
  EXPECT_EQ(window->Section(kListLinux)->view()->font().pointSize(), 24);
  // Reset removes the key instead of writing a value, and the report goes back to the size it had
  // before any click.
  window->FontItemClick(static_cast<int>(FontItem::Reset));
  EXPECT_FALSE(window->session().ctx.settings.HasKey("Settings", "textsize"));
  EXPECT_EQ(window->ReportEdit()->font().pointSizeF(), designed);
}

TEST_F(WindowTest, LanguageMenuTranslatesTheWindow) {
  QAction* italian = window->Item("MenuLanguage_it");
  ASSERT_NE(italian, nullptr);
  italian->trigger();
  EXPECT_EQ(window->session().ctx.settings.ReadString("Settings", "language"), "it");
  EXPECT_EQ(window->Section(kListLinux)->category_box()->itemText(0), "Categoria");
  EXPECT_EQ(window->Item("UefiCloverItem")->toolTip(), "Non disponibile in questa versione di VELMO");
  // Fetched again by name because the language change rebuilds the menu and its actions.
  EXPECT_NE(window->Item("MenuLanguage_it"), nullptr);  // the menu was built again, with its items
  // Back to English for the tests that follow: the translation is the whole process's.
  window->ChooseLanguage("en");
  EXPECT_EQ(window->Section(kListLinux)->category_box()->itemText(0), "Category");
}

}  // namespace
}  // namespace velmo::gui
