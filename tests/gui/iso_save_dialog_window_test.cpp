// "Create ISO" through Qt's own save dialog, driven as a person would: the dialog is
// found among the top-level widgets, a new file name is typed and accepted. An image of
// the build chosen as the output is refused with a message and the dialog comes again.
// The build itself is a stand-in that records the file it was given.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "builder/build_job.h"
#include "builder/media/build_commands.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

struct IsoSaveDialogTest : WindowTest {
  std::vector<std::string> boxes;    // texts of the message boxes that came up
  std::vector<std::string> answers;  // the names typed into the save dialog, in turn
  int dialogs = 0;                   // how many save dialogs came up
  fs::path built;                    // the ISO file the build was given
  QTimer driver;

  // The real core's StartIsoBuild, and a build that only records its file.
  BuildCore Core() {
    BuildCore core = RealBuildCore();
    core.execute = [this](BuildJob& th, const BuildSetup&) {
      built = th.options.IsoFile;
      th.outcome.MediumDone = th.outcome.Succeeded = true;
      th.Raise(th.notify.OnIsoDone);
    };
    return core;
  }

  // What the person does with whatever comes up: a message box is read and closed
  // (Yes to the dialog's own "replace?" question), the save dialog gets the next name.
  void Drive() {
    // The dialog's own "replace?" box is modal over the dialog: the topmost one first.
    QWidget* top = QApplication::activeModalWidget();
    if (!top || !top->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(top)) {
      boxes.push_back(box->text().toStdString());
      if (QAbstractButton* yes = box->button(QMessageBox::Yes))
        yes->click();
      else
        box->accept();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(top);
    if (!dialog) return;
    // Also among the top-level widgets, as any window of the program.
    ASSERT_TRUE(QApplication::topLevelWidgets().contains(dialog));
    ASSERT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    if (static_cast<size_t>(dialogs) >= answers.size()) {
      dialog->reject();
      return;
    }
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(answers[static_cast<size_t>(dialogs++)]));
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Save)->click();
  }

  void StartDriving() {
    QObject::connect(&driver, &QTimer::timeout, [this] { Drive(); });
    driver.start(50);
  }

  // Something to build: a build of nothing is refused before the save dialog.
  void SelectAnEntry() {
    AssignByDialog(kListUtility, "GRUB Rescue CD", Image("grub-rescue-cdrom.iso", 4096));
    ClickCheck(kListUtility, RowNamed(kListUtility, "GRUB Rescue CD"));
    ASSERT_EQ(window->session().selection.SelectedList.size(), 1u);
  }

  // Boxes and dialogs from here on are Qt's own. The ISO command's self-test runs the
  // image tool on the boot files: the tools archive of the build serves it.
  void UseRealDialogs() {
    fs::copy_file(fs::path(VELMO_HOME_DIR) / "VELMO_1", home / "VELMO_1", fs::copy_options::overwrite_existing);
    window->SetDialogPort(nullptr);
  }
};

TEST_F(IsoSaveDialogTest, ANewFileNameTypedIntoTheSaveDialogIsBuilt) {
  SelectAnEntry();
  window->SetBuildCore(Core());
  const fs::path target = dir.path() / "out" / "my new image.iso";
  fs::create_directories(target.parent_path());
  answers = {target.string()};
  UseRealDialogs();
  StartDriving();
  window->StartIsoBuild();
  window->WaitForBuild();
  driver.stop();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(built, target);
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
}

// The file choices come from the scripted port here: the first is the image of the
// selected entry, refused with a message, and the command asks again.
TEST_F(IsoSaveDialogTest, AnImageOfTheBuildIsRefusedAndTheDialogAsksAgain) {
  const fs::path image = Image("grub-rescue-cdrom.iso", 4096);
  AssignByDialog(kListUtility, "GRUB Rescue CD", image);
  ClickCheck(kListUtility, RowNamed(kListUtility, "GRUB Rescue CD"));
  ASSERT_EQ(window->session().selection.SelectedList.size(), 1u);
  fs::copy_file(fs::path(VELMO_HOME_DIR) / "VELMO_1", home / "VELMO_1", fs::copy_options::overwrite_existing);
  window->SetBuildCore(Core());
  const fs::path other = dir.path() / "velmo.iso";
  ui.choices.push_back(image.string());
  ui.choices.push_back(other.string());
  window->StartIsoBuild();
  window->WaitForBuild();
  EXPECT_EQ(built, other);
  EXPECT_TRUE(ui.Showed("is an image of this build"));
  EXPECT_EQ(fs::file_size(image), 4096u);
}

TEST_F(IsoSaveDialogTest, CancellingTheDialogStartsNoBuild) {
  SelectAnEntry();
  window->SetBuildCore(Core());
  UseRealDialogs();
  StartDriving();  // no names: the dialog is cancelled
  window->StartIsoBuild();
  driver.stop();
  EXPECT_FALSE(window->BuildRunning());
  EXPECT_TRUE(built.empty());
}

}  // namespace
}  // namespace velmo::gui
