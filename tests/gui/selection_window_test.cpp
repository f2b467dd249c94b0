// Ticking rows, assigning images and selection lists, driven through the main window.

#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <map>

#include "app/format.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/state_files.h"
#include "gui/widgets.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

// Ticking a row that has no image is undone, and a message asks for an ISO; this is checked on one
// Linux and one Windows entry.
TEST_F(WindowTest, TickWithoutImageIsUndoneWithTheMessage) {
  struct Case {
    int list;
    const char* name;
    bool microsoft;  // the Windows catalogue adds the redistribution line
  } cases[] = {{kListLinux, "Ubuntu 24.04 LTS Desktop", false}, {kListWindows, "Windows 10 Installer", true}};
  // Each case starts from a cleared message list, since exactly one message is expected per tick.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    const int row = RowNamed(c.list, c.name);
    ASSERT_GE(row, 0);
    // An entry with a link offers its download instead (downloader_window_test).
    window->EntryOf(c.list, row)->LinkDownload.clear();
    ClickCheck(c.list, row);

    // The row is looked up again by name, so the check follows the entry and not a row position.
    EXPECT_FALSE(View(c.list)->IsChecked(RowNamed(c.list, c.name)));
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& text = ui.messages[0].text;
    // rfind(prefix, 0) can only match at position 0, so comparing it to 0 tests that the message
    // starts with the name followed by the ISO text.
    EXPECT_EQ(text.rfind(std::string(c.name) + " --> ISO ISO NOT ASSIGNED\r\nPlease select or download your ISO", 0),
              0u)
        << text;
    // The redistribution line must be present for the Windows case and absent for the Linux one.
    EXPECT_EQ(text.find("Microsoft software aren't redistributable") != std::string::npos, c.microsoft) << text;
    EXPECT_TRUE(window->session().selection.SelectedList.empty());
    EXPECT_EQ(window->Section(c.list)->select_label()->text(), "0");
    EXPECT_FALSE(window->SideButton(c.list)->badgeVisible());
  }
  // No refused tick writes the charger file, so it never appears.
  EXPECT_FALSE(fs::exists(home / "CFG" / kChargerFile));
}

TEST_F(WindowTest, TickWithImageSelectsAndCounts) {
  // 3u << 20 is 3,145,728 bytes; the size cell, the space label and the charger record are all
  // compared with it.
  const std::uintmax_t size = 3u << 20;
  AssignByDialog(kListLinux, "Ubuntu 24.04 LTS Desktop", Image("ubuntu-24.04.1-desktop-amd64.iso", size));
  int row = RowNamed(kListLinux, "Ubuntu 24.04 LTS Desktop");
  ASSERT_GE(row, 0);
  // The row shows the assignment.
  EXPECT_EQ(View(kListLinux)->CellIcon(row, 1), kIconImage);
  EXPECT_EQ(View(kListLinux)->item(row, 3)->text().toStdString(), FormatSize(size));

  ClickCheck(kListLinux, row);
  row = RowNamed(kListLinux, "Ubuntu 24.04 LTS Desktop");
  EXPECT_TRUE(View(kListLinux)->IsChecked(row));
  // A live image that can keep a persistence file: the question (answered No here), then
  // the information box.
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].title, "Use persistence");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Info");
  Selection& selection = window->session().selection;
  ASSERT_EQ(selection.SelectedList.size(), 1u);
  EXPECT_EQ(selection.SelectedList[0].ID, "s-lnx-UBU-2404-01");
  EXPECT_EQ(window->Section(kListLinux)->select_label()->text(), "1");
  EXPECT_EQ(window->SideButton(kTabLNX)->badge(), 1);
  EXPECT_EQ(window->StatusBar1()->panel(kPanelSelected), "1");
  // The space label shows the base size plus the image, here BaseSize() + 3,145,728.
  EXPECT_EQ(window->SpazioISO()->text().toStdString(), FormatSize(selection.BaseSize() + size));
  // The charger file under CFG keeps each ticked entry with its id and the image size in bytes.
  auto charger = ReadCharger(window->session().ctx, home / "CFG" / kChargerFile);
  ASSERT_EQ(charger.size(), 1u);
  EXPECT_EQ(charger[0].ID, "s-lnx-UBU-2404-01");
  EXPECT_EQ(charger[0].size, static_cast<std::int64_t>(size));

  // With a target of too little room the space label turns red; with enough, green.
  selection.target_free_space = [] { return std::optional<std::int64_t>(1 << 20); };
  // Called again after each swap so the colour is worked out from the new free space.
  window->UpdateSpazioISO();
  EXPECT_EQ(window->SpazioISO()->palette().color(QPalette::WindowText), FromTColor(kSpaceRed));
  selection.target_free_space = [] { return std::optional<std::int64_t>(1ll << 40); };
  window->UpdateSpazioISO();
  EXPECT_EQ(window->SpazioISO()->palette().color(QPalette::WindowText), FromTColor(kSpaceGreen));

  // Unticking takes it all back, and the badge goes.
  ClickCheck(kListLinux, RowNamed(kListLinux, "Ubuntu 24.04 LTS Desktop"));
  EXPECT_TRUE(selection.SelectedList.empty());
  EXPECT_FALSE(window->SideButton(kTabLNX)->badgeVisible());
  EXPECT_EQ(window->StatusBar1()->panel(kPanelSelected), "0");
  EXPECT_EQ(window->SpazioISO()->text().toStdString(), FormatSize(selection.BaseSize()));
  // After unticking, the charger file holds no record.
  EXPECT_TRUE(ReadCharger(window->session().ctx, home / "CFG" / kChargerFile).empty());
}

// A ticked row is ticked again in a new window, which builds its state from the files left under
// home.
TEST_F(WindowTest, SelectionSurvivesRestart) {
  AssignByDialog(kListUtility, "GRUB Rescue CD", Image("grub-rescue-cdrom.iso", 4096));
  ClickCheck(kListUtility, RowNamed(kListUtility, "GRUB Rescue CD"));
  // Destroys the window, so the new window opened next has only what was written to disk.
  window.reset();
  OpenWindow();
  EXPECT_TRUE(View(kListUtility)->IsChecked(RowNamed(kListUtility, "GRUB Rescue CD")));
  EXPECT_EQ(window->Section(kListUtility)->select_label()->text(), "1");
  EXPECT_EQ(window->SideButton(kTabUT)->badge(), 1);
}

TEST_F(WindowTest, SavedSelectionLoadsOnlyEntriesWithImages) {
  AssignByDialog(kListUtility, "GRUB Rescue CD", Image("grub-rescue-cdrom.iso", 4096));
  AssignByDialog(kListUtility, "iPXE Network Boot", Image("ipxe.iso", 8192));
  AssignByDialog(kListLinux, "Xubuntu 24.04 LTS", Image("xubuntu-24.04.1-desktop-amd64.iso", 1 << 20));
  // Each pair gives a list and an entry name; all three have images, so all three ticks are kept.
  for (auto [list, name] : {std::pair{kListUtility, "GRUB Rescue CD"}, std::pair{kListUtility, "iPXE Network Boot"},
                            std::pair{kListLinux, "Xubuntu 24.04 LTS"}})
    ClickCheck(list, RowNamed(list, name));
  ASSERT_EQ(window->session().selection.SelectedList.size(), 3u);

  const fs::path list_file = dir.path() / "lists" / "selected.xml";
  fs::create_directories(list_file.parent_path());
  // Queued path that the save dialog returns as the list file.
  ui.choices.push_back(list_file.string());
  window->MenuFileSaveListClick();
  ASSERT_TRUE(fs::exists(list_file));

  // On this "machine" two of the images are gone.
  window->MenuFileDeselectClick();
  EXPECT_TRUE(window->session().selection.SelectedList.empty());
  fs::remove(images / "ipxe.iso");
  fs::remove(images / "xubuntu-24.04.1-desktop-amd64.iso");
  ui.choices.push_back(list_file.string());
  window->MenuFileLoadListClick();

  const Selection& selection = window->session().selection;
  // Only the entry whose image file still exists is ticked; the two whose images were removed are
  // skipped.
  ASSERT_EQ(selection.SelectedList.size(), 1u);
  EXPECT_EQ(selection.SelectedList[0].Name, "GRUB Rescue CD");
  EXPECT_TRUE(View(kListUtility)->IsChecked(RowNamed(kListUtility, "GRUB Rescue CD")));
  EXPECT_FALSE(View(kListUtility)->IsChecked(RowNamed(kListUtility, "iPXE Network Boot")));
  EXPECT_FALSE(View(kListLinux)->IsChecked(RowNamed(kListLinux, "Xubuntu 24.04 LTS")));
  EXPECT_EQ(window->SideButton(kTabUT)->badge(), 1);
  EXPECT_FALSE(window->SideButton(kTabLNX)->badgeVisible());
  EXPECT_EQ(window->StatusBar1()->panel(kPanelSelected), "1");
  // 4096 is the size of the one image left, so the space label shows BaseSize() + 4096.
  EXPECT_EQ(window->SpazioISO()->text().toStdString(), FormatSize(selection.BaseSize() + 4096));
  EXPECT_EQ(ReadCharger(window->session().ctx, home / "CFG" / kChargerFile).size(), 1u);
  // Loading remembers the list file's folder under File/ListFolder.
  EXPECT_EQ(window->session().ctx.settings.ReadString("File", "ListFolder"), list_file.parent_path().string());
}

TEST_F(WindowTest, RemovingTheImageOfATickedRowUnticksIt) {
  AssignByDialog(kListUtility, "iPXE Network Boot", Image("ipxe.iso", 8192));
  ClickCheck(kListUtility, RowNamed(kListUtility, "iPXE Network Boot"));
  // What "Remove ISO Path" does on a ticked row.
  int row = RowNamed(kListUtility, "iPXE Network Boot");
  // As "Remove ISO Path" does on a ticked row: the view is unticked and the window is told before
  // the path is removed.
  View(kListUtility)->SetChecked(row, false);
  window->ItemChecked(kListUtility, row, false);
  window->removeISOfolder(kListUtility, RowNamed(kListUtility, "iPXE Network Boot"));
  // Looked up by name again after the removal, for the checks on icon and path.
  row = RowNamed(kListUtility, "iPXE Network Boot");
  EXPECT_EQ(View(kListUtility)->CellIcon(row, 1), kIconNoImage);
  EXPECT_TRUE(View(kListUtility)->item(row, 2)->text().isEmpty());
  EXPECT_TRUE(window->session().selection.SelectedList.empty());
  // Ticking it again is refused now (an entry without a link: no download offer).
  ui.messages.clear();
  // Without a link, ticking gives the refusal message and no download offer.
  window->EntryOf(kListUtility, row)->LinkDownload.clear();
  ClickCheck(kListUtility, row);
  EXPECT_FALSE(View(kListUtility)->IsChecked(RowNamed(kListUtility, "iPXE Network Boot")));
  EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(WindowTest, DroppedFilesGoToTheMatchingEntry) {
  // Two files with names differing only in case; the upper-case ".ISO" one is refused by its
  // extension.
  const fs::path upper = Image("MEMTEST86+X64.ISO", 100);
  const fs::path good = Image("memtest86+x64.iso", 2048);
  // Queues Yes for the question offering the lower-case file to its matching entry.
  ui.answers = {true};
  window->FormDropFiles({upper.string(), good.string()});
  // The upper-case extension is refused with its message; the other is offered.
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Incorrect file format: " + upper.string());
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].text, "Do you want add ISO of Memtest86+ (ISO) ?");
  const int row = RowNamed(kListUtility, "Memtest86+ (ISO)");
  EXPECT_EQ(View(kListUtility)->CellIcon(row, 1), kIconImage);
  EXPECT_EQ(View(kListUtility)->item(row, 2)->text().toStdString(), good.string());
}

TEST_F(WindowTest, SelectAllTicksEveryEntryWithAnImage) {
  AssignByDialog(kListAntivirus, "Kaspersky Rescue Disk", Image("krd.iso", 1000));
  AssignByDialog(kListUtility, "iPXE Network Boot", Image("ipxe.iso", 2000));
  // Ticks only entries that have an image, so exactly the two assigned above.
  window->MenuFileSelectAllClick();
  EXPECT_EQ(window->session().selection.SelectedList.size(), 2u);
  EXPECT_TRUE(View(kListAntivirus)->IsChecked(RowNamed(kListAntivirus, "Kaspersky Rescue Disk")));
  EXPECT_TRUE(View(kListUtility)->IsChecked(RowNamed(kListUtility, "iPXE Network Boot")));
  EXPECT_EQ(window->SideButton(kTabAV)->badge(), 1);
  EXPECT_EQ(window->StatusBar1()->panel(kPanelSelected), "2");
  window->MenuFileDeselectClick();
  EXPECT_FALSE(View(kListAntivirus)->IsChecked(RowNamed(kListAntivirus, "Kaspersky Rescue Disk")));
  EXPECT_FALSE(window->SideButton(kTabAV)->badgeVisible());
  // Deselecting everything removes the charger file, not just its records.
  EXPECT_FALSE(fs::exists(home / "CFG" / kChargerFile));
}

// The popup menu of a row shows, hides and enables its items according to the row's state.
TEST_F(WindowTest, PopupItemsFollowTheRow) {
  struct Seen {
    std::map<std::string, std::pair<QString, bool>> items;  // name: caption, enabled
  };
  auto popup = [this](int list, const std::string& name) {
    Seen seen;
    // The zero-delay timer is set before ShowPopup so that it fires while the menu is open; it
    // records the items and closes the menu so the test can go on.
    QTimer::singleShot(0, [&seen] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* item : menu->actions())
        if (!item->objectName().isEmpty() && item->isVisible())
          seen.items[item->objectName().toStdString()] = {item->text(), item->isEnabled()};
      menu->close();
    });
    window->ShowPopup(list, RowNamed(list, name), QPoint(10, 10));
    return seen.items;
  };
  // A Windows row without an image: nothing to select, no download, no image commands.
  auto items = popup(kListWindows, "Windows 10 Installer");
  // Each entry pairs the caption with the enabled flag: the Select item is there but disabled,
  // since the row has no image.
  EXPECT_EQ(items["PopupItemCheck"], std::make_pair(QString("Select"), false));
  EXPECT_EQ(items["PopupSelectISO"].first, "Search ISO");
  EXPECT_FALSE(items.count("PopupDownload"));
  EXPECT_FALSE(items.count("PopupRemove"));
  // operator[] inserts an empty, disabled pair for a missing name, so this check holds whether
  // Uninstall is hidden or disabled.
  EXPECT_FALSE(items["PopupUninstall"].second);
  EXPECT_TRUE(items.count("PopupDelete"));

  // A ticked row with an image.
  AssignByDialog(kListUtility, "iPXE Network Boot", Image("ipxe.iso", 4096));
  ClickCheck(kListUtility, RowNamed(kListUtility, "iPXE Network Boot"));
  items = popup(kListUtility, "iPXE Network Boot");
  // On a ticked row the same item reads Deselect and is enabled.
  EXPECT_EQ(items["PopupItemCheck"], std::make_pair(QString("Deselect"), true));
  EXPECT_EQ(items["PopupSelectISO"].first, "Change ISO");
  EXPECT_TRUE(items["PopupRemove"].second);
  EXPECT_TRUE(items["PopupOpenISO"].second);
  EXPECT_TRUE(items.count("PopupDownload"));
  // Delete is hidden on this row, while the Windows row above showed it.
  EXPECT_FALSE(items.count("PopupDelete"));

  // The Useful software list has its own menu, PopupSOFENG.
  items = popup(kListUseful, "7-Zip");
  EXPECT_TRUE(items.count("PopupItemCheckSE"));
  EXPECT_TRUE(items.count("PopupChangeNameSE"));
  EXPECT_FALSE(items.count("PopupTestLink"));
}

}  // namespace
}  // namespace velmo::gui
