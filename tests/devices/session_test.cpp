// The device session: searching, choosing, refreshing, on recorded layouts.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/config.h"
#include "app/context.h"
#include "devices/device_session.h"
#include "devices/target_commands.h"
#include "fake_system.h"
#include "support/scripted_ui.h"

namespace velmo {
namespace {

// Runs DeviceSession against FakeMachine layouts loaded from recorded JSON, with scripted UI
// answers. Each test checks some of the offered list, the chosen drive, the drive-view fields, the
// space gauge, the status lines and the warnings. The fixture's Session hooks inventory loading,
// so a test can see which device, or none, the session loaded for. Tests cover searching, mounting
// on request, a pulled stick, matching an offered volume by path, and the menu toggles, which
// store a setting and then search again.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : ctx(home.path(), ui) {}

  DeviceSession Session(FakeMachine& machine) {
    DeviceSession session(machine.System());
    // Records the target's device, or an empty string when no target was chosen.
    session.load_inventory = [this](const USB_info* target) { loaded.push_back(target ? target->Device : ""); };
    return session;
  }

  TempDir home;
  ScriptedUi ui;
  AppContext ctx;
  std::vector<std::string> loaded;
};

TEST_F(SessionTest, SearchChoosesTheFirstVolumeAndFillsTheDriveView) {
  FakeMachine machine("fat32_stick.json");
  // 16 MiB in use: the space, label and serial are read again from the file system.
  machine.space["/media/alice/STICK"] = {16000221184, 15983443968};
  machine.probes["/dev/sdb1"] = {{"LABEL", "STICK"}, {"UUID", "1A2B-3C4D"}, {"VERSION", "FAT32"}, {"TYPE", "vfat"}};
  DeviceSession session = Session(machine);
  // 1000 bytes fits easily in the free space, so the colour is green.
  session.SelectedBytes = 1000;
  session.SearchSticks(ctx);

  EXPECT_EQ(session.items, std::vector<std::string>{"/media/alice/STICK FAT32"});
  EXPECT_EQ(session.item_index, 0);
  EXPECT_EQ(session.DriveLetter, "/dev/sdb1");
  EXPECT_EQ(session.TargetRoot(), "/media/alice/STICK");
  EXPECT_EQ(session.TargetTotalSectors, "31266816");
  EXPECT_TRUE(session.usb_commands_enabled);
  EXPECT_FALSE(session.test_usb_enabled);  // the ISO test button was not enabled
  EXPECT_EQ(session.fields.DeviceUSB_Edit, "hd1");
  EXPECT_EQ(session.fields.SerialUSB_Edit, "1A2B - 3C4D");  // re-read: halves joined by " - "
  EXPECT_EQ(session.fields.SerialPNP_Edit, "4C530001230101115142");
  EXPECT_EQ(session.fields.LabelUSB_Edit, "STICK");
  // 16000221184 / 2^30 ≈ 14.90, so these sizes are in binary units.
  EXPECT_EQ(session.fields.SpazioTotaleUsb_Edit, "14.90 Gb");
  EXPECT_EQ(session.UsbUsedBytes, 16777216);
  // The gauge counts in thousands of bytes, truncated: 16000221184 / 1000 = 16000221 and 16777216
  // / 1000 = 16777.
  EXPECT_EQ(session.gauge.max, 16000221);
  EXPECT_EQ(session.gauge.position, 16777);
  EXPECT_EQ(session.gauge.text, "16.00 Mb/14.90 Gb");
  EXPECT_EQ(session.drive_caption, "USB= /media/alice/STICK SanDisk Cruzer Blade");
  EXPECT_EQ(session.spazio_iso, SpaceColour::Green);
  EXPECT_EQ(loaded, std::vector<std::string>{"/dev/sdb1"});
  EXPECT_EQ(ui.status[0], " Ready");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SessionTest, NothingOfferedShowsThePlaceholderAndTheWarning) {
  FakeMachine machine("card_reader_empty.json");
  DeviceSession session = Session(machine);
  session.SearchSticks(ctx);
  EXPECT_EQ(session.items, std::vector<std::string>{"USB"});
  EXPECT_TRUE(session.UsbList.empty());
  EXPECT_TRUE(session.DriveLetter.empty());
  EXPECT_FALSE(session.usb_commands_enabled);
  EXPECT_EQ(session.drive_caption, "USB");
  EXPECT_EQ(session.fields, DriveFields{});
  // Inventory is still loaded once, with no target.
  EXPECT_EQ(loaded, std::vector<std::string>{""});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Warning!");
  EXPECT_EQ(ui.messages[0].text.substr(0, 34), "No removable device is connected!\r");
  // Each entry is a status slot and its text: the warning fills slots 0 and 1, then slot 1 is
  // cleared and slot 0 returns to Ready.
  EXPECT_EQ(ui.status_history,
            (std::vector<std::string>{"0|Warning!", "1|No removable device is connected!", "1|", "0| Ready"}));
}

TEST_F(SessionTest, AHardDiskChosenIsPointedOut) {
  ctx.settings.WriteBool("USB", "HideHD", false);
  FakeMachine machine("internal_fat32.json");
  machine.space["/mnt/data"] = {1000170676224, 642135605248};
  DeviceSession session = Session(machine);
  session.SearchSticks(ctx);
  // With HideHD off, the internal disk is offered and chosen, so the caption names it as a hard
  // disk and a warning is shown.
  EXPECT_EQ(session.drive_caption, "Hard Disk= /mnt/data WDC WD10EZEX-08WN4A0");
  EXPECT_TRUE(ui.Showed("Hard Disk selected!"));
  EXPECT_EQ(ui.status[1], "Hard Disk selected!");
}

TEST_F(SessionTest, NeededBytesEqualToTheFreeSpaceShowGreen) {
  FakeMachine machine("superfloppy.json");  // 4 KiB in use: the stored record is shown
  DeviceSession session = Session(machine);
  // Needed bytes equal to the free space still count as enough; one byte more turns the colour red
  // once USBComboChange recomputes.
  session.SelectedBytes = 8045457408;
  session.SearchSticks(ctx);
  EXPECT_EQ(session.spazio_iso, SpaceColour::Green);
  EXPECT_EQ(session.gauge.position, 0);
  EXPECT_EQ(session.gauge.text, "0/7.49 Gb");
  EXPECT_EQ(session.fields.SerialUSB_Edit, "B1E0-55C2");

  session.SelectedBytes += 1;
  session.USBComboChange(ctx);
  EXPECT_EQ(session.spazio_iso, SpaceColour::Red);
}

TEST_F(SessionTest, APulledStickClearsTheView) {
  FakeMachine machine("fat32_stick.json");
  DeviceSession session = Session(machine);
  session.SearchSticks(ctx);
  // With the node gone, the next refresh finds the chosen volume missing, clears the view and
  // repeats the no-device warning.
  machine.missing_nodes.insert("/dev/sdb1");
  ui.status_history.clear();
  session.USBComboChange(ctx);
  EXPECT_TRUE(session.DriveLetter.empty());
  EXPECT_EQ(session.fields, DriveFields{});
  EXPECT_EQ(session.drive_caption, "");
  EXPECT_EQ(ui.status_history,
            (std::vector<std::string>{"0|Warning!", "1|No removable device is connected!", "1|", "0| Ready"}));
}

TEST_F(SessionTest, AnUnmountedVolumeIsMountedOnRequest) {
  FakeMachine machine("fat32_stick_unmounted.json");
  machine.programs["udisksctl"] = [](const auto&) { return Answer(0, "Mounted /dev/sdb1 at /media/alice/STICK.\n"); };
  machine.space["/media/alice/STICK"] = {16000221184, 15999000000};
  // The yes answers the mount question, so the fake udisksctl runs and its reply supplies the
  // mount point.
  ui.answers = {true};
  DeviceSession session = Session(machine);
  session.SearchSticks(ctx);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_NE(
      std::find(machine.commands.begin(), machine.commands.end(), "udisksctl mount -b /dev/sdb1 --no-user-interaction"),
      machine.commands.end());
  EXPECT_EQ(session.TargetRoot(), "/media/alice/STICK");
  EXPECT_EQ(session.items[0], "/media/alice/STICK FAT32");
  EXPECT_EQ(session.fields.SpazioTotaleUsb_Edit, "14.90 Gb");
}

TEST_F(SessionTest, DecliningToMountNamesTheCommand) {
  FakeMachine machine("fat32_stick_unmounted.json");
  ui.answers = {false};
  DeviceSession session = Session(machine);
  session.SearchSticks(ctx);
  EXPECT_TRUE(ui.Showed("udisksctl mount -b /dev/sdb1"));
  // Declining runs no mount program, yet the volume stays chosen by its device, with no target
  // root.
  EXPECT_FALSE(machine.RanAnyOf({"udisksctl", "mount"}));
  EXPECT_EQ(session.DriveLetter, "/dev/sdb1");
  EXPECT_TRUE(session.TargetRoot().empty());
}

TEST_F(SessionTest, WarningsAreShownInScanOrder) {
  // With NTFS support off, the NTFS stick is reported first, then the warning that nothing is
  // offered.
  ctx.settings.WriteBool("USB", "NTFS", false);
  FakeMachine machine("desk.json");
  machine.Load("ntfs_first_stick.json");
  DeviceSession session = Session(machine);
  session.SearchSticks(ctx);
  ASSERT_GE(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text.substr(0, 9), "Found NTF");
  EXPECT_EQ(ui.messages[1].title, "Warning!");  // then nothing was offered
}

TEST_F(SessionTest, FindOfferedMatchesMountPointOrDevice) {
  FakeMachine machine("desk.json");
  DeviceSession session = Session(machine);
  // A trailing slash still matches the mount point, and a match also makes that volume the chosen
  // drive.
  EXPECT_EQ(session.FindOffered(ctx, "/media/alice/STICK/"), 0);
  EXPECT_EQ(session.DriveLetter, "/dev/sdb1");
  EXPECT_EQ(session.FindOffered(ctx, "/dev/sdb1"), 0);
  EXPECT_FALSE(session.FindOffered(ctx, "/media/alice/SAMSUNG").has_value());  // exFAT
  EXPECT_FALSE(session.FindOffered(ctx, "/mnt/data").has_value());             // hard disk hidden
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

TEST_F(SessionTest, EachToggleWritesItsSettingAndSearchesAgain) {
  FakeMachine machine("internal_fat32.json");
  machine.space["/mnt/data"] = {1000170676224, 642135605248};
  DeviceSession session = Session(machine);
  Config config;
  // With the mark set, the toggle stores HideHD as 0 and searches again, so the internal FAT32
  // disk is offered.
  config.marks.MenuUSBHideHD = true;
  session.ToggleHideHardDisks(ctx, config);
  EXPECT_EQ(ctx.settings.ReadString("USB", "HideHD"), "0");
  EXPECT_EQ(session.items, std::vector<std::string>{"/mnt/data FAT32"});

  // A second toggle hides hard disks again, leaving only the placeholder.
  session.ToggleHideHardDisks(ctx, config);
  EXPECT_EQ(session.items, std::vector<std::string>{"USB"});

  machine.Load("ntfs_first_stick.json");
  config.marks.MenuUSBNTFS = true;
  // Turning NTFS support off reports the NTFS stick and leaves nothing offered.
  session.ToggleNtfsSupport(ctx, config);
  EXPECT_EQ(ctx.settings.ReadString("USB", "NTFS"), "0");
  EXPECT_TRUE(ui.Showed("Found NTFS USB= /media/alice/KINGSTON"));
  EXPECT_EQ(session.items, std::vector<std::string>{"USB"});

  // The blacklist dialog's end searches again even when the dialog failed.
  machine.Load("fat32_stick.json");
  // The callback throws, and the search still replaces the list with the newly loaded layout's
  // stick.
  session.EditBlacklist(ctx, [] { throw std::runtime_error("no display"); });
  EXPECT_EQ(session.items, std::vector<std::string>{"/media/alice/STICK FAT32"});
}

TEST_F(SessionTest, DisablingQuillonIsStoredAndAskingForItExplainsItIsMissing) {
  Config config;
  // The first call returns true and stores 1 without a message; the second returns false and
  // reports that the helper is not available.
  EXPECT_TRUE(ToggleQuillon(ctx, config));
  EXPECT_EQ(ctx.settings.ReadString("USB", "DisableQuillon"), "1");
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(ToggleQuillon(ctx, config));
  EXPECT_TRUE(ui.Showed("quillon boot helper is not available"));
}

}  // namespace
}  // namespace velmo
