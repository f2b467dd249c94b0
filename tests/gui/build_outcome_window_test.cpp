// Needs installed programs: 7z xorriso
// What the window says around a real ISO build of a small real image (Debian's GRUB
// rescue CD): an output folder that takes no file and an empty selection are refused
// before the build starts, a Cancel is reported as a cancel (not as errors) and leaves
// no entry counted as installed, a file 7-Zip cannot read as an image is questioned at
// assignment, and an assigned entry keeps its catalogue help text across a restart and
// "Deselect all" + "Select all".

#include <unistd.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <stdexcept>

#include "app/app_strings.h"
#include "builder/build_job.h"
#include "builder/build_strings.h"
#include "builder/media/build_commands.h"
#include "builder/media/build_media.h"
#include "gui/widgets.h"
#include "support/tools_fixture.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRescueCd = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso";
constexpr const char* kRescue = "GRUB Rescue CD";

struct BuildOutcomeWindow : WindowTest {
  fs::path cd = images / "grub-rescue-cdrom.iso";

  void SetUp() override {
    WindowTest::SetUp();
    if (!fs::exists(kRescueCd)) GTEST_SKIP() << kRescueCd << " is not installed (grub-rescue-pc)";
    const fs::path built_archive = fs::path(VELMO_HOME_DIR) / "VELMO_1";
    if (fs::exists(built_archive))
      fs::copy_file(built_archive, home / "VELMO_1", fs::copy_options::overwrite_existing);
    else
      MakeToolsArchive(home);
    fs::copy_file(kRescueCd, cd);
  }

  void TearDown() override {
    if (window) window->WaitForBuild();
    WindowTest::TearDown();
  }

  void SelectRescueCd() {
    AssignByDialog(kListUtility, kRescue, cd);
    ClickCheck(kListUtility, RowNamed(kListUtility, kRescue));
    ASSERT_EQ(window->session().selection.SelectedList.size(), 1u);
  }

  Software& RescueEntry() {
    for (Software& entry : window->session().lists.utility)
      if (entry.Name == kRescue) return entry;
    throw std::runtime_error("no GRUB Rescue CD in the catalogue");
  }

  std::string Report() const { return window->ReportEdit()->toPlainText().toStdString(); }
  bool ShowedError() const {
    for (const auto& message : ui.messages)
      if (message.kind == MessageKind::Error) return true;
    return false;
  }
};

// The folder is known not to take the image before anything is built: the message names
// it and why, and the build never starts. /proc takes no new file from anyone (root
// included); a folder without write permission stops everyone but root.
TEST_F(BuildOutcomeWindow, AnOutputFolderThatTakesNoFileIsRefusedBeforeTheBuild) {
  SelectRescueCd();
  std::vector<fs::path> folders = {"/proc"};
  const fs::path locked = dir.path() / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  if (::geteuid() != 0) folders.push_back(locked);
  for (const fs::path& folder : folders) {
    SCOPED_TRACE(folder.string());
    ui.messages.clear();
    window->ReportEdit()->clear();
    ui.choices.push_back((folder / "velmo.iso").string());
    window->StartIsoBuild();
    const bool started = window->BuildRunning();
    window->WaitForBuild();
    EXPECT_FALSE(started);
    EXPECT_TRUE(ui.Showed("The ISO cannot be written: cannot write in " + folder.string() + ": "))
        << (ui.messages.empty() ? "" : ui.messages.back().text);
    EXPECT_EQ(Report().find("Starting to make VELMO ISO"), std::string::npos) << Report();
    EXPECT_FALSE(fs::exists(folder / "velmo.iso"));
  }
  fs::permissions(locked, fs::perms::owner_all, fs::perm_options::replace);
}

TEST_F(BuildOutcomeWindow, NothingSelectedIsRefusedWithAMessage) {
  window->Item("MenuFileDeselect")->trigger();
  ASSERT_TRUE(window->session().selection.SelectedList.empty());
  const fs::path iso = dir.path() / "velmo.iso";
  ui.choices.push_back(iso.string());
  window->StartIsoBuild();
  EXPECT_FALSE(window->BuildRunning());
  EXPECT_TRUE(ui.Showed("Nothing is selected: tick the images to put on the ISO first."));
  EXPECT_EQ(Report().find("Starting to make VELMO ISO"), std::string::npos) << Report();
  EXPECT_FALSE(fs::exists(iso));
}

// Cancel pressed while the image is being written (the moment is the build's own panel
// text): the older file of that name stays, the report and status bar say "Cancelled"
// rather than "Built with errors", no error box comes, the label keeps its own colour and
// the entry that went into the unwritten image is not installed.
TEST_F(BuildOutcomeWindow, ACancelIsReportedAsACancel) {
  SelectRescueCd();
  BuildCore core = RealBuildCore();
  core.execute = [](BuildJob& th, const BuildSetup& setup) {
    BuildNotification panel = th.notify.OnPanel;
    th.notify.OnPanel = [&th, panel](const BuildJob& t) {
      if (t.progress.StatusText == rsbuildingiso.Text()) th.Cancel();
      if (panel) panel(t);
    };
    Execute(th, setup);
  };
  window->SetBuildCore(core);
  const fs::path iso = dir.path() / "velmo.iso";
  WriteText(iso, "the older image");
  ui.choices.push_back(iso.string());
  window->StartIsoBuild();
  ASSERT_TRUE(window->BuildRunning()) << (ui.messages.empty() ? "" : ui.messages.back().text);
  window->WaitForBuild();

  EXPECT_EQ(ReadText(iso), "the older image");
  const std::string report = Report();
  EXPECT_NE(report.find("\nCancelled\n"), std::string::npos) << report;
  EXPECT_NE(report.find(std::string(kRescue) + " was not installed: Cancelled"), std::string::npos) << report;
  EXPECT_EQ(report.find("Built with errors"), std::string::npos) << report;
  EXPECT_EQ(report.find("ISO Built!"), std::string::npos) << report;
  EXPECT_FALSE(ShowedError()) << ui.messages.back().text;
  EXPECT_EQ(window->StatusBar1()->panel(kPanelActivity), " Cancelled");
  EXPECT_EQ(window->StatusLabel()->text().toStdString(), rscancelled.Text());
  EXPECT_EQ(window->StatusLabel()->palette().color(QPalette::WindowText), FromTColor(kStatusColour));
  EXPECT_FALSE(window->Lock().locked);
}

// As a name the entry does not expect is questioned, so is a file 7-Zip cannot read as a
// disc or disk image: No leaves the entry as it was, Yes assigns it. A real image is
// not questioned.
TEST_F(BuildOutcomeWindow, AFileThatIsNoImageIsQuestionedAtAssignment) {
  ui.standing_answers.clear();
  const fs::path text = dir.path() / "notes" / "grub-rescue-cdrom.iso";
  fs::create_directories(text.parent_path());
  WriteText(text, "not an image, only text\n");
  const std::string question =
      "7-Zip cannot read grub-rescue-cdrom.iso as a disc or disk image. Are you sure you want to choose it?";
  struct Case {
    fs::path file;
    bool answer;
    bool asked;
    fs::path assigned;  // the image the entry has afterwards
  } cases[] = {{text, false, true, ""}, {text, true, true, text}, {cd, false, false, cd}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string() + (c.answer ? " / Yes" : " / No"));
    ui.questions.clear();
    ui.answers = {c.answer};
    AssignByDialog(kListUtility, kRescue, c.file);
    EXPECT_EQ(!ui.questions.empty() && ui.questions[0].text == question, c.asked)
        << (ui.questions.empty() ? "" : ui.questions[0].text);
    EXPECT_EQ(RescueEntry().ImagePath(), c.assigned.string());
  }
}

// Assigned by the file dialog, then a restart (the assignment read back from its state
// file), then "Deselect all" and "Select all": the entry the build gets still has the
// catalogue's help text for its menu line.
TEST_F(BuildOutcomeWindow, AnAssignedEntryKeepsItsHelpText) {
  const std::string help = RescueEntry().TextHelp;
  ASSERT_FALSE(help.empty());
  ASSERT_NE(help, kRescue);
  SelectRescueCd();
  window.reset();
  OpenWindow();
  EXPECT_EQ(RescueEntry().TextHelp, help);
  window->Item("MenuFileDeselect")->trigger();
  window->Item("MenuFileSelectAll")->trigger();
  const SoftwareList& selected = window->session().selection.SelectedList;
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].TextHelp, help);
}

}  // namespace
}  // namespace velmo::gui
