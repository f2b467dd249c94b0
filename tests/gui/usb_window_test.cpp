// The USB menu's commands on the stick through the window, against a scripted machine
// (never a real disk): "Format USB" and "Fix bootsect corrupted" on the worker thread
// under the window lock, "Fix old quillon", "Disable quillon", the blacklist dialog and
// its toggle, and the commands that need a chosen stick.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "devices/device_session.h"
#include "devices/fake_system.h"
#include "gui/dialogs/blacklist_dialog.h"
#include "gui/widgets.h"
#include "support/dialog_watch.h"
#include "support/program_folder.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

// Exercises the USB menu through the window against FakeMachine, which loads a JSON layout of
// disks, answers each program through a lambda in its programs map and records every command line
// in commands. The fixture's udisksctl reloads the unmounted layout on unmount and mounts the node
// at a VELMO folder otherwise, and its mkfs.fat waits while release is false, so a test can look
// at the window while the format runs on its worker. Search chooses the stick and then empties the
// command log, so Runs counts only what the command under test started. TearDown frees any held
// formatter and waits for the worker before the window goes.
constexpr const char* kStick = "/media/alice/STICK (/dev/sdb1)";
// The identity string expected in the USB BLUnit setting once the stick is blacklisted.
constexpr const char* kStickIdentity = "SanDisk_Cruzer_Blade_4C530001230101115142";

struct UsbWindowTest : WindowTest {
  FakeMachine machine{"fat32_stick.json"};
  // Starts true, so the formatter is held only in a test that sets it false.
  std::atomic<bool> release{true};  // a held formatter waits for it
  // Written by the formatter on the worker thread and read on the window thread, hence atomic.
  std::atomic<bool> formatting{false};

  void SetUp() override {
    // Discovery in the window's device session now reads the fake machine's layout.
    WindowTest::SetUp();
    window->devices().system() = machine.System();
    // udisks as the machine has it: unmounting and mounting change what lsblk reports.
    machine.programs["udisksctl"] = [this](const std::vector<std::string>& argv) {
      // The lambda takes argv[1] as the subcommand and argv[3] as the device node.
      if (argv[1] == "unmount") {
        // Unmounting swaps in the unmounted layout and drops every mount, so the next listing
        // shows nothing mounted.
        machine.Load("fat32_stick_unmounted.json");
        machine.inputs.mounts.clear();
        return Answer(0, "Unmounted " + argv[3] + ".\n");
      }
      // Any other subcommand is treated as a mount: the node comes back at the VELMO folder, which
      // the format test later expects as the target root.
      machine.inputs.mounts = {{"8:17", "/media/alice/VELMO", "vfat", argv[3]}};
      return Answer(0, "Mounted " + argv[3] + " at /media/alice/VELMO\n");
    };
    machine.programs["mkfs.fat"] = [this](const std::vector<std::string>&) {
      // Tells the test that the format has reached the formatter.
      formatting = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return Answer(0, "mkfs.fat 4.2 (2021-01-31)\n");
    };
  }

  void TearDown() override {
    release = true;  // a failed check must not leave the formatter waiting
    // Waits for any worker so it does not outlive the window it reports to.
    if (window) window->WaitForBuild();
    WindowTest::TearDown();
  }

  void Search() {
    window->Item("MenuUSBSearch")->trigger();
    // The stick's partition in the fixture is /dev/sdb1; a search that does not choose it stops
    // the test here.
    ASSERT_EQ(window->devices().DriveLetter, "/dev/sdb1");
    // Cleared so Runs counts only commands started after the search.
    machine.commands.clear();
  }

  QString Field(const char* name) { return window->findChild<QLineEdit*>(name)->text(); }
  QString Report() { return window->ReportEdit()->toPlainText(); }
  int Runs(const std::string& program) const {
    int n = 0;
    // rfind with start 0 matches only lines that begin with the program name and a space; for
    // mkfs.fat it counts the line "mkfs.fat -F 32 -n VELMO /dev/sdb1" but not a line that merely
    // contains the name.
    for (const auto& line : machine.commands) n += line.rfind(program + " ", 0) == 0;
    return n;
  }
};

TEST_F(UsbWindowTest, CommandsOnTheStickNeedAChosenOne) {
  const char* items[] = {"MenuUSBCrea", "MenuUSBFormat", "MenuUSBUpdateMenu", "MenuUSBFixQuillon",
                         "MenuUSBFixBootsect"};
  for (const char* name : items) EXPECT_FALSE(window->Item(name)->isEnabled()) << name << " before a search";
  Search();
  for (const char* name : items) EXPECT_TRUE(window->Item(name)->isEnabled()) << name << " with a stick";
  // An empty card reader: the next search finds no removable stick.
  machine.Load("card_reader_empty.json");
  window->Item("MenuUSBSearch")->trigger();
  // With no stick chosen the combo shows the plain USB caption.
  EXPECT_EQ(window->USBCombo()->currentText(), "USB");
  for (const char* name : items) EXPECT_FALSE(window->Item(name)->isEnabled()) << name << " without a stick";
  EXPECT_TRUE(ui.Showed("No removable device is connected!"));
}

TEST_F(UsbWindowTest, FormatRunsOffTheWindowThreadUnderTheLockAndShowsTheDriveAfterwards) {
  Search();
  // Free and total space for the folder the stick is mounted at after the format; the fields shown
  // from them are checked at the end.
  machine.space["/media/alice/VELMO"] = {16000221184, 16000217088};
  ui.answers = {true};
  // Holds mkfs.fat so the checks made while formatting see the worker still running.
  release = false;
  int ticks = 0;
  QTimer timer;
  // Ticks count only while the window thread runs its event loop, so more than 3 ticks during the
  // held format show the window was not blocked.
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);

  window->Item("MenuUSBFormat")->trigger();  // returns at once: the format has its own thread
  ASSERT_TRUE(window->BuildRunning());
  // Waits up to 5000 ms for both the held formatter and the ticks.
  ASSERT_TRUE(QTest::qWaitFor([&] { return formatting && ticks > 3; }, 5000)) << ticks << " ticks";
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].title, "Format USB FAT32");
  EXPECT_EQ(ui.questions[0].text, std::string("Format the unit ") + kStick + "?");
  // Each command that could touch the stick, the lists or the blacklist must stay disabled while
  // the lock is held.
  for (const char* name :
       {"MenuUSBFormat", "MenuUSBFixBootsect", "MenuUSBSearch", "MenuUSBCrea", "MenuISOCrea", "MenuBLList", "MenuBLEn"})
    EXPECT_FALSE(window->Item(name)->isEnabled()) << name << " while formatting";
  EXPECT_FALSE(window->USBCombo()->isEnabled());
  EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
  EXPECT_EQ(window->CurrentPage(), kTabREP);
  EXPECT_TRUE(Report().contains(QString("Starting format ") + kStick));
  // The drive fields still show the stick as it was chosen.
  EXPECT_EQ(Field("LabelUSB_Edit"), "STICK");

  // Lets the formatter return so the worker can finish.
  release = true;
  window->WaitForBuild();
  ASSERT_TRUE(window->LastDeviceResult());
  EXPECT_EQ(window->LastDeviceResult()->outcome, CommandOutcome::Done) << window->LastDeviceResult()->detail;
  // The second command recorded after the search is the format of the partition as FAT32 labelled
  // VELMO.
  EXPECT_EQ(machine.commands.at(1), "mkfs.fat -F 32 -n VELMO /dev/sdb1");
  EXPECT_TRUE(ui.Showed(std::string("Format ") + kStick + " complete!"));
  EXPECT_EQ(window->StatusBar1()->panel(kPanelState), " Ready");
  // The stick as it came back: mounted at its new folder, empty, the gauge at zero.
  EXPECT_EQ(window->devices().TargetRoot(), "/media/alice/VELMO");
  // An emptied stick shows equal free and total fields.
  EXPECT_EQ(Field("SpazioLiberoUsb_Edit"), Field("SpazioTotaleUsb_Edit"));
  EXPECT_FALSE(Field("SpazioTotaleUsb_Edit").isEmpty());
  auto* gauge = window->findChild<TextProgressBar*>("SpazioUSBProgress");
  // The gauge reads used over total, so 0/ followed by the total field.
  EXPECT_EQ(gauge->format(), "0/" + Field("SpazioTotaleUsb_Edit"));
  EXPECT_EQ(gauge->position64(), 0);
  for (const char* name : {"MenuUSBFormat", "MenuUSBSearch", "MenuUSBCrea", "MenuISOCrea"})
    EXPECT_TRUE(window->Item(name)->isEnabled()) << name << " after the format";
  EXPECT_TRUE(window->USBCombo()->isEnabled());
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(UsbWindowTest, FormatRefusalsAreShownAndFormatNothing) {
  struct Case {
    const char* what;
    bool answer;
    // Whether the fake machine grants the right to write to the device.
    bool may_write;
    const char* swapped_to;  // another lsblk layout once the stick is chosen
    CommandOutcome outcome;
    const char* shown;  // part of the box; empty: none
  } cases[] = {
      {"answered No", false, true, nullptr, CommandOutcome::Cancelled, ""},
      {"no right to write", true, false, nullptr, CommandOutcome::NoRights, "nothing has been changed"},
      {"another unit at the node", true, true, "exfat_stick.json", CommandOutcome::Refused,
       "is not one of the units VELMO offers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the FAT32 stick with writing allowed so that Search chooses it; the
    // case's own conditions come afterwards.
    machine.Load("fat32_stick.json");
    machine.may_write = true;
    Search();
    ui.messages.clear();
    ui.answers = {c.answer};
    // Applied after the search, so only the format's own checks can meet them.
    machine.may_write = c.may_write;
    // Another layout puts a different unit at the chosen node.
    if (c.swapped_to) machine.Load(c.swapped_to);
    window->FormatStick();
    window->WaitForBuild();
    ASSERT_TRUE(window->LastDeviceResult());
    EXPECT_EQ(window->LastDeviceResult()->outcome, c.outcome);
    // No case may start the formatter or udisks.
    EXPECT_EQ(Runs("mkfs.fat"), 0);
    EXPECT_EQ(Runs("udisksctl"), 0);
    // An empty shown string means the case checks for no box.
    if (*c.shown) {
      EXPECT_TRUE(ui.Showed(c.shown));
    }
    // After each refusal the lock is released and search is available again.
    EXPECT_FALSE(window->Lock().locked);
    EXPECT_TRUE(window->Item("MenuUSBSearch")->isEnabled());
  }
  // The refused unit is not kept as the choice: the window searched again and shows
  // what is there now (an exFAT stick is not offered).
  EXPECT_EQ(window->USBCombo()->currentText(), "USB");
  // The device field is empty because no stick is chosen.
  EXPECT_TRUE(Field("DeviceUSB_Edit").isEmpty());
  EXPECT_FALSE(window->Item("MenuUSBFormat")->isEnabled());
}

TEST_F(UsbWindowTest, FixBootsectInstallsSyslinuxOrSaysNothingWithoutTheVelmoFolder) {
  // One pass with a velmo folder on the volume and one without.
  for (bool with_folder : {true, false}) {
    SCOPED_TRACE(with_folder ? "VELMO folder" : "no VELMO folder");
    // A fresh folder on each pass, so the velmo folder from the first pass does not carry over.
    TempDir root;
    if (with_folder) fs::create_directories(root.path() / "velmo");
    // Mounted somewhere the test owns.
    machine.Load("fat32_stick_unmounted.json");
    // The partition is mounted at the temporary folder, so the command works on files the test
    // owns.
    machine.inputs.mounts = {{"8:17", root.path().string(), "vfat", "/dev/sdb1"}};
    machine.programs["extlinux"] = [](const std::vector<std::string>& argv) {
      // The fake extlinux writes ldlinux.sys into the folder it gets as argv[2].
      WriteText(fs::path(argv[2]) / "ldlinux.sys", "x");
      return Answer(0, "");
    };
    Search();
    // Report and activity panel are cleared so the checks below see only this run.
    window->ReportEdit()->clear();
    window->StatusBar1()->setPanel(kPanelActivity, "");
    window->Item("MenuUSBFixBootsect")->trigger();
    EXPECT_TRUE(window->BuildRunning());
    window->WaitForBuild();
    ASSERT_TRUE(window->LastDeviceResult());
    // Without the folder the outcome is Failed and extlinux never runs, while fatlabel runs once
    // in both passes.
    EXPECT_EQ(window->LastDeviceResult()->outcome, with_folder ? CommandOutcome::Done : CommandOutcome::Failed);
    EXPECT_EQ(Runs("fatlabel"), 1);
    EXPECT_EQ(Runs("extlinux"), with_folder ? 1 : 0);
    EXPECT_TRUE(Report().contains("Starting fixing bootsect"));
    // Expected in both passes, with or without the folder.
    EXPECT_TRUE(Report().contains("boot sector of the volume was not rewritten"));
    EXPECT_EQ(Report().contains("The USB is Bootable"), with_folder);
    EXPECT_EQ(window->StatusBar1()->panel(kPanelActivity) == "...USB Bootable", with_folder);
    EXPECT_TRUE(window->Item("MenuUSBFixBootsect")->isEnabled());
  }
}

TEST_F(UsbWindowTest, FixQuillonSaysTheHelperIsMissingAndRunsNothing) {
  Search();
  window->Item("MenuUSBFixQuillon")->trigger();
  // Nothing runs on a worker when the helper is missing.
  EXPECT_FALSE(window->BuildRunning());
  ASSERT_TRUE(window->LastDeviceResult());
  EXPECT_EQ(window->LastDeviceResult()->outcome, CommandOutcome::Unavailable);
  EXPECT_TRUE(ui.Showed("quillon boot helper is not available"));
  EXPECT_TRUE(Report().contains("Starting fixing quillon"));
  EXPECT_TRUE(Report().contains("Ending fixing quillon"));
  // Not one command reaches the machine.
  EXPECT_TRUE(machine.commands.empty());
}

TEST_F(UsbWindowTest, DisableQuillonIsStoredAndAskingForQuillonExplainsItIsMissing) {
  auto& settings = window->session().ctx.settings;
  QAction* item = window->Item("MenuUSBDisabQuillon");
  item->trigger();
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(settings.ReadBool("USB", "DisableQuillon", false));
  // Turning it on stores true and shows no message; turning it off below shows exactly one.
  EXPECT_TRUE(ui.messages.empty());
  item->trigger();
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(settings.ReadBool("USB", "DisableQuillon", true));
  EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(UsbWindowTest, DisablingQuillonKeepsOneTickedImageOfEachWindowsKind) {
  // A Windows catalogue with two installers and one PE.
  std::string catalogue = ReadText(fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue" / "QIX_WIN.xml").value();
  const std::string second =
      "  <software ID=\"s-win-INS-0110-01\" name=\"Windows 11 Installer\" nameISO=\"Win11.iso\" version=\"24H2\" "
      "disp=\"ui\" derivata=\"Windows_installer_DER\" supporto=\"w\">\n"
      "    <regole><regola name=\"DirEstrazione\">WIN11|WIN11</regola></regole>\n  </software>\n";
  // Inserted just before the closing tag, so the second installer becomes the last entry.
  catalogue.insert(catalogue.find("</catalogue>"), second);
  WriteText(dir.path() / "QIX_WIN.xml", catalogue);
  // The window is closed before the stored catalogue is replaced and reopened afterwards, so it
  // loads the new one.
  window.reset();
  EncipherInto(dir.path() / "QIX_WIN.xml", home / "CFG" / "QIX_WIN.xml");
  OpenWindow();
  const char* names[] = {"Windows 10 Installer", "Hiren's BootCD PE", "Windows 11 Installer"};
  for (const char* name : names) {
    // Set before each assignment so every question the assignment asks is answered yes.
    ui.default_answer = true;
    // Each entry gets a 4096-byte image named after it and is then ticked.
    AssignByDialog(kListWindows, name, Image(std::string(name) + ".iso", 4096));
    ClickCheck(kListWindows, RowNamed(kListWindows, name));
  }
  ASSERT_EQ(window->session().selection.SelectedList.size(), 3u);

  // Turning the option on keeps the first installer and the PE ticked and unticks the second
  // installer, one of each kind.
  window->Item("MenuUSBDisabQuillon")->trigger();
  EXPECT_TRUE(window->Item("MenuUSBDisabQuillon")->isChecked());
  EXPECT_TRUE(View(kListWindows)->IsChecked(RowNamed(kListWindows, "Windows 10 Installer")));
  EXPECT_TRUE(View(kListWindows)->IsChecked(RowNamed(kListWindows, "Hiren's BootCD PE")));
  EXPECT_FALSE(View(kListWindows)->IsChecked(RowNamed(kListWindows, "Windows 11 Installer")));
  // The selection follows the ticks: two entries remain.
  EXPECT_EQ(window->session().selection.SelectedList.size(), 2u);
}

TEST_F(UsbWindowTest, BlacklistDialogStoresTheTickedUnitAndTheSearchHidesIt) {
  auto& settings = window->session().ctx.settings;
  Search();
  window->Item("MenuBLEn")->trigger();  // the blacklist on; nothing is listed in it yet
  ASSERT_EQ(window->devices().DriveLetter, "/dev/sdb1");

  // "Clear" closes without writing.
  WhenShown<BlacklistDialog>([](BlacklistDialog* dialog) {
    // Ticks the only unit, yet Clear must leave BLUnit empty.
    dialog->units()->item(0, 0)->setCheckState(Qt::Checked);
    dialog->BtnClearClick();
  });
  window->Item("MenuBLList")->trigger();
  EXPECT_EQ(settings.ReadString("USB", "BLUnit"), "");

  WhenShown<BlacklistDialog>([](BlacklistDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Blacklist Unit");
    EXPECT_EQ(dialog->LabelDescr()->text(), "Choose the Unit that you want hide:");
    EXPECT_FALSE(dialog->ScanError()->isVisibleTo(dialog));
    // The running system's disk is not offered for the list.
    ASSERT_EQ(dialog->units()->rowCount(), 1);
    EXPECT_EQ(dialog->units()->item(0, 0)->text(), "SanDisk Cruzer Blade");
    EXPECT_EQ(dialog->units()->item(0, 1)->text(), "4C530001230101115142");
    // The third column is the whole disk's node, not the partition.
    EXPECT_EQ(dialog->units()->item(0, 2)->text(), "/dev/sdb");
    // Nothing is stored yet, so the row starts unticked.
    EXPECT_EQ(dialog->units()->item(0, 0)->checkState(), Qt::Unchecked);
    dialog->units()->item(0, 0)->setCheckState(Qt::Checked);
    dialog->BtnSaveClick();
  });
  window->Item("MenuBLList")->trigger();
  // Save stores the ticked unit's identity.
  EXPECT_EQ(settings.ReadString("USB", "BLUnit"), kStickIdentity);
  // Searched again: the blacklisted stick is not offered any more.
  EXPECT_TRUE(window->devices().DriveLetter.empty());
  EXPECT_EQ(window->USBCombo()->currentText(), "USB");
  // The group label falls back to USB as well.
  EXPECT_EQ(window->findChild<QLabel*>("LabelGroupUSB")->text(), "USB");

  // The toggle off offers it again; on, hides it again.
  window->Item("MenuBLEn")->trigger();
  // Toggling off offers the stick again; toggling on hides it again.
  EXPECT_FALSE(window->Item("MenuBLEn")->isChecked());
  EXPECT_EQ(window->devices().DriveLetter, "/dev/sdb1");
  window->Item("MenuBLEn")->trigger();
  EXPECT_TRUE(window->devices().DriveLetter.empty());

  // The stored unit shows ticked the next time, also when the disks cannot be read.
  machine.Load("no_such_fixture.json");
  WhenShown<BlacklistDialog>([](BlacklistDialog* dialog) {
    EXPECT_TRUE(dialog->ScanError()->isVisibleTo(dialog));
    ASSERT_EQ(dialog->units()->rowCount(), 1);
    // The stored unit still appears as one row, named not connected and ticked from the setting.
    EXPECT_EQ(dialog->units()->item(0, 0)->text(), "not connected");
    EXPECT_EQ(dialog->units()->item(0, 0)->checkState(), Qt::Checked);
    dialog->BtnClearClick();
  });
  window->Item("MenuBLList")->trigger();
  // Clear leaves the stored identity as it was.
  EXPECT_EQ(settings.ReadString("USB", "BLUnit"), kStickIdentity);
}

}  // namespace
}  // namespace velmo::gui
