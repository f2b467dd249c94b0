// The persistence question and the size dialog PersistenceDialog when a live image that
// can keep a persistence file is ticked with "Active persistence" on.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "app/format.h"
#include "builder/persistence/persistence.h"
#include "gui/dialogs/persistence_dialog.h"
#include "support/dialog_watch.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUbuntu = "Ubuntu 24.04 LTS Desktop";

TEST_F(WindowTest, TickingALiveImageAsksForPersistenceAndCountsItsSize) {
  const std::uintmax_t size = 3u << 20;
  AssignByDialog(kListLinux, kUbuntu, Image("ubuntu-24.04.1-desktop-amd64.iso", size));
  Selection& selection = window->session().selection;
  // An old answer left behind must not be taken: the dialog starts without it.
  WriteText(home / "CFG" / "persistence.txt", "s-lnx-UBU-2404-01|300|0\r\n");

  ui.answers.push_back(true);
  WhenShown<PersistenceDialog>([](PersistenceDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Set persistence");
    EXPECT_EQ(dialog->LabelNameISO()->text(), kUbuntu);
    EXPECT_EQ(dialog->EditPersistence()->text(), "512 Mb");
    // Typed beyond the bar's end: the bar stops at 4000.
    dialog->EditPersistenceEnter();
    EXPECT_EQ(dialog->EditPersistence()->text(), "512");
    dialog->EditPersistence()->setText("8000");
    dialog->EditPersistenceEditingDone();
    EXPECT_EQ(dialog->SizePersistence()->value(), 4000);
    EXPECT_EQ(dialog->EditPersistence()->text(), "4000 Mb");
    dialog->SizePersistence()->setValue(1024);
    EXPECT_EQ(dialog->EditPersistence()->text(), "1024 Mb");
    dialog->CheckOverwrite()->setChecked(true);
    dialog->btnSaveClick();
  });
  ClickCheck(kListLinux, RowNamed(kListLinux, kUbuntu));

  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].title, "Use persistence");
  EXPECT_EQ(ui.questions[0].text, std::string("Do you want add persistence file to ") + kUbuntu + "?");
  ASSERT_EQ(selection.SelectedList.size(), 1u);
  EXPECT_EQ(selection.SelectedList[0].Persistence, "1024");
  EXPECT_TRUE(selection.SelectedList[0].Overwrite);
  // The answers file is read and gone.
  EXPECT_FALSE(fs::exists(home / "CFG" / "persistence.txt"));
  // The persistence file counts in both totals.
  EXPECT_EQ(selection.SelectionSize, selection.BaseSize() + static_cast<std::int64_t>(size) + (1024ll << 20));
  EXPECT_EQ(selection.SelectedBytes, static_cast<std::int64_t>(size) + (1024ll << 20));
  EXPECT_EQ(window->SpazioISO()->text().toStdString(),
            FormatSize(selection.BaseSize() + static_cast<std::int64_t>(size) + (1024ll << 20)));

  // Unticked: the persistence size goes with it.
  ClickCheck(kListLinux, RowNamed(kListLinux, kUbuntu));
  EXPECT_EQ(selection.SelectionSize, selection.BaseSize());
  EXPECT_EQ(selection.SelectedBytes, 0);

  // "Clear" writes nothing: ticked without persistence.
  ui.answers.push_back(true);
  WhenShown<PersistenceDialog>([](PersistenceDialog* dialog) { dialog->btnClearClick(); });
  ClickCheck(kListLinux, RowNamed(kListLinux, kUbuntu));
  ASSERT_EQ(selection.SelectedList.size(), 1u);
  EXPECT_EQ(selection.SelectedList[0].Persistence, "");
  EXPECT_EQ(selection.SelectionSize, selection.BaseSize() + static_cast<std::int64_t>(size));
}

TEST_F(WindowTest, WithPersistenceOffNoQuestionIsAsked) {
  window->Item("MenuUSBPersistenceOn")->trigger();
  ASSERT_FALSE(window->session().ctx.settings.ReadBool("USB", "Persistence", true));
  AssignByDialog(kListLinux, kUbuntu, Image("ubuntu-24.04.1-desktop-amd64.iso", 4096));
  ClickCheck(kListLinux, RowNamed(kListLinux, kUbuntu));
  EXPECT_TRUE(ui.questions.empty());
  ASSERT_EQ(window->session().selection.SelectedList.size(), 1u);
  EXPECT_EQ(window->session().selection.SelectedList[0].Persistence, "");
}

}  // namespace
}  // namespace velmo::gui
