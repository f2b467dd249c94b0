// The person's own entries in the window: "Add" on the Extra page (ExtraEntryDialog), "Modify
// software" and "Delete" of its rows, "Add" on the Windows page (WindowsEntryDialog) and under the
// Useful software list (OtherEntryDialog), each followed by the page read again from its file.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "catalogue/catalogue_files.h"
#include "gui/dialogs/user_entry_dialogs.h"
#include "support/dialog_watch.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

// Goes through add, modify and delete of one own Extra entry, each step driven through the dialog
// the window opens, with the checks made on the row and the saved state afterwards.
TEST_F(WindowTest, ExtraEntryIsAddedModifiedAndDeletedThroughTheDialog) {
  ASSERT_TRUE(window->Item("MenuExtraAdd")->isEnabled());
  QPushButton* add = window->Section(kListExtra)->add_button();
  ASSERT_TRUE(add->isEnabled());
  bool closed = false;
  // The lambda is registered before add->click(), which opens the dialog, so every check below
  // runs while the dialog is up; `closed` is captured by reference so the test can see whether the
  // final save closed it.
  WhenShown<ExtraEntryDialog>([&closed](ExtraEntryDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Extra - Popular Linux derived ISOs ... and more");
    EXPECT_TRUE(dialog->RadioDerivata()->isChecked());
    EXPECT_FALSE(dialog->ComboMode()->isEnabled());
    EXPECT_EQ(dialog->ComboMode()->currentText(), "GRUB");
    EXPECT_FALSE(dialog->ComboType()->isEnabled());
    QStringList derivates;
    // Collects the text of every derivate the combo offers, so one contains() call can show that
    // no Windows item is among them.
    for (int i = 0; i < dialog->ComboDerivata()->count(); ++i) derivates << dialog->ComboDerivata()->itemText(i);
    EXPECT_FALSE(derivates.join(" ").contains("Windows", Qt::CaseInsensitive)) << derivates.join(" ").toStdString();

    // Empty fields: every check says so under its field and the dialog stays.
    dialog->BtnSaveClick();
    // A save with empty fields must not close the dialog; each missing field gets its own message
    // instead.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Error("LabelNameError")->text(), "Insert the name");
    EXPECT_TRUE(dialog->Error("LabelNameError")->isVisibleTo(dialog));
    EXPECT_EQ(dialog->Error("LabelNameISOError")->text(), "Insert the ISO name");
    EXPECT_EQ(dialog->Error("LabelDerivataError")->text(), "Choose a derivate");
    // Typing hides the labels again.
    dialog->Edit("EditName")->setText("My Rescue");
    // QLineEdit::setText does not emit textEdited, which only comes from user edits, so the signal
    // is raised by hand to reach the handler that hides the error label.
    emit dialog->Edit("EditName")->textEdited("My Rescue");
    EXPECT_FALSE(dialog->Error("LabelNameError")->isVisibleTo(dialog));

    // The boot-mode switch: a GRUB4DOS mode shows its warning, memdisk does not.
    dialog->RadioMode()->click();
    EXPECT_TRUE(dialog->ComboMode()->isEnabled());
    EXPECT_FALSE(dialog->ComboDerivata()->isEnabled());
    EXPECT_FALSE(dialog->RadioDerivata()->isChecked());
    EXPECT_TRUE(dialog->ModeWarning()->isVisibleTo(dialog));
    // setCurrentIndex alone does not emit activated, which Qt sends only on user choice, so it is
    // emitted by hand; index 2 is the mode for which the warning must disappear.
    dialog->ComboMode()->setCurrentIndex(2);
    emit dialog->ComboMode()->activated(2);
    EXPECT_FALSE(dialog->ModeWarning()->isVisibleTo(dialog));
    dialog->Edit("EditNameISO")->setText("rescue.iso");
    dialog->Edit("EditHome")->setText("example.org");
    dialog->BtnSaveClick();
    closed = !dialog->isVisible();
  });
  add->click();
  // Fails here if the dialog never appeared or the second save left it open, since `closed` is
  // only set at the lambda's end.
  ASSERT_TRUE(closed);
  EXPECT_TRUE(window->isEnabled());
  // RowNamed gives a negative row when no row has the name; on failure all row names are printed.
  const int row = RowNamed(kListExtra, "My Rescue");
  ASSERT_GE(row, 0) << ::testing::PrintToString(RowNames(kListExtra));
  const std::string id = View(kListExtra)->RowId(row);
  EXPECT_TRUE(id.starts_with("s-ex-ISO-0-")) << id;
  EXPECT_EQ(window->session().lists.extra.front().LinkHome, "http://example.org");

  // "Modify software": the fields come filled; derivate and mode cannot change.
  closed = false;
  WhenShown<ExtraEntryDialog>([&closed](ExtraEntryDialog* dialog) {
    EXPECT_EQ(dialog->Edit("EditName")->text(), "My Rescue");
    EXPECT_EQ(dialog->Edit("EditNameISO")->text(), "rescue.iso");
    // The mode index chosen at the first save comes back, and the radio and combo are disabled, so
    // mode cannot change on modify.
    EXPECT_EQ(dialog->ComboMode()->currentIndex(), 2);
    EXPECT_TRUE(dialog->RadioMode()->isChecked());
    EXPECT_FALSE(dialog->RadioMode()->isEnabled());
    EXPECT_FALSE(dialog->ComboMode()->isEnabled());
    EXPECT_EQ(dialog->BtnSave()->text(), "Modify");
    dialog->Edit("EditName")->setText("My Rescue 2");
    dialog->BtnSaveClick();
    closed = !dialog->isVisible();
  });
  // Opens the same dialog class for an existing row, which is why a second WhenShown is set up
  // first.
  window->PopupModifyExtraClick(row);
  ASSERT_TRUE(closed);
  EXPECT_LT(RowNamed(kListExtra, "My Rescue"), 0);
  const int renamed = RowNamed(kListExtra, "My Rescue 2");
  ASSERT_GE(renamed, 0);
  // The renamed row keeps the id made at the add, so modify changes the entry in place rather than
  // adding a new one.
  EXPECT_EQ(View(kListExtra)->RowId(renamed), id);

  // "Delete": asked first; the row and the file go.
  ui.answers = {true};
  window->PopupDeleteClick(kListExtra, renamed);
  ASSERT_FALSE(ui.questions.empty());
  EXPECT_EQ(ui.questions.back().title, "Remove My Rescue 2");
  EXPECT_EQ(ui.questions.back().text, "Do you want to delete My Rescue 2?");
  EXPECT_LT(RowNamed(kListExtra, "My Rescue 2"), 0);
  // With its only own entry deleted, the Extra catalogue file under CFG is gone altogether.
  EXPECT_FALSE(std::filesystem::exists(home / "CFG" / kExtraCatalogue));
}

// Copies a catalogue Windows entry under a new name and adds one Useful software entry, each
// through its own dialog.
TEST_F(WindowTest, WindowsCopyAndUsefulSoftwareAreAddedThroughTheirDialogs) {
  // No row selected: the person is told to select one.
  window->Section(kListWindows)->add_button()->click();
  // The add button with no row selected opens no dialog; only the message is shown.
  EXPECT_TRUE(ui.Showed("Select a Windows"));

  const int row = RowNamed(kListWindows, "Windows 10 Installer");
  ASSERT_GE(row, 0);
  View(kListWindows)->selectRow(row);
  const auto image = Image("work.iso", 4096);
  // Queued path that the dialog's Choose button receives as the chosen file.
  ui.choices.push_back(image.string());
  bool closed = false;
  WhenShown<WindowsEntryDialog>([&closed, &image](WindowsEntryDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Add Windows");
    EXPECT_EQ(dialog->EditName()->text(), "Windows 10 Installer");
    dialog->BtnChooseClick();
    EXPECT_EQ(dialog->EditISO()->text().toStdString(), image.string());
    // Saving with the name taken from the catalogue row is refused, because that name is already
    // in use.
    dialog->BtnSaveClick();  // the catalogue's own name
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->NameError()->text(), "Name already assigned");
    dialog->EditName()->setText("Windows 10 Work");
    dialog->EditHelp()->setText("the work image");
    dialog->BtnSaveClick();
    closed = !dialog->isVisible();
  });
  window->Section(kListWindows)->add_button()->click();
  ASSERT_TRUE(closed);
  const int copy = RowNamed(kListWindows, "Windows 10 Work");
  ASSERT_GE(copy, 0) << ::testing::PrintToString(RowNames(kListWindows));
  // The copy gets an id of its own, exactly this one.
  EXPECT_EQ(View(kListWindows)->RowId(copy), "s-win-INS-0100-010");

  closed = false;
  WhenShown<OtherEntryDialog>([&closed](OtherEntryDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Add Useful Software");
    dialog->BtnSaveClick();
    // The empty save reports under the name field and leaves the dialog open for the filled save
    // that follows.
    EXPECT_EQ(dialog->NameIsoError()->text(), "Insert the software name");
    dialog->Edit("EditName")->setText("Rufus");
    dialog->Edit("EditNameISO")->setText("rufus.exe");
    dialog->BtnSaveClick();
    closed = !dialog->isVisible();
  });
  window->Section(kListUseful)->add_button()->click();
  ASSERT_TRUE(closed);
  EXPECT_GE(RowNamed(kListUseful, "Rufus"), 0);
}

}  // namespace
}  // namespace velmo::gui
