// Discovery over recorded lsblk layouts: what is offered, what is warned, in which order.

#include <gtest/gtest.h>

#include "app/resource_string.h"
#include "devices/discovery.h"
#include "fake_system.h"

namespace velmo {
namespace {

// Fills only the lsblk JSON and a user name. Facts, mounts and swaps stay empty unless a test
// fills them.
ScanInputs Layout(const std::string& fixture) {
  ScanInputs inputs;
  inputs.lsblk_json = LsblkFixture(fixture);
  inputs.user = "alice";
  return inputs;
}

std::vector<std::string> Items(const ScanOutcome& outcome) { return outcome.items; }

// The first line of every shown box, which names what was found.
std::vector<std::string> Heads(const ScanOutcome& outcome) {
  std::vector<std::string> heads;
  // Notice texts break lines with '\r'. Cutting at the first one keeps the heading line; with no
  // '\r', find gives npos and substr takes the whole text.
  for (const auto& notice : outcome.notices) heads.push_back(notice.text.substr(0, notice.text.find('\r')));
  return heads;
}

const std::string kSanDisk = "SanDisk_Cruzer_Blade_4C530001230101115142";
const std::string kSamsung = "Samsung_Flash_Drive_FIT_0374519060004412";

// offered lists the expected item strings, "place FILESYSTEM", in order; warned lists the expected
// heading line of each notice.
struct Case {
  const char* name;
  const char* fixture;
  ScanSettings settings;
  std::vector<std::string> offered;
  std::vector<std::string> warned;
};

// black_list_text mirrors the flag as "1" or "0", and bl_unit is the raw ';'-separated BLUnit
// text.
ScanSettings With(bool hide_hd, bool ntfs, bool black_list = false, std::string units = "") {
  ScanSettings settings;
  settings.hide_hd = hide_hd;
  settings.ntfs = ntfs;
  settings.black_list = black_list;
  settings.black_list_text = black_list ? "1" : "0";
  settings.bl_unit = std::move(units);
  return settings;
}

// gtest prints just the case name for a failing parameter instead of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DiscoveryCase : public ::testing::TestWithParam<Case> {};

TEST_P(DiscoveryCase, OffersAndWarns) {
  const Case& c = GetParam();
  ScanOutcome outcome = Discover(Layout(c.fixture), c.settings);
  ASSERT_TRUE(outcome.error.empty()) << outcome.error;
  EXPECT_EQ(Items(outcome), c.offered);
  EXPECT_EQ(Heads(outcome), c.warned);
  // Items and offered records must correspond one to one.
  ASSERT_EQ(outcome.offered.size(), outcome.items.size());
}

const std::string kExfatWarning = "Found exFAT USB= /media/alice/SAMSUNG Label = SAMSUNG";

// Test names come from Case::name, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DiscoveryCase,
    ::testing::Values(
        Case{"Fat32Stick", "fat32_stick.json", With(true, true), {"/media/alice/STICK FAT32"}, {}},
        // The running system's disk holds a FAT32 EFI partition first: never offered, even
        // with hard disks shown.
        Case{"SystemNvmeHidden", "fat32_stick.json", With(false, true), {"/media/alice/STICK FAT32"}, {}},
        Case{"SystemDiskBehindLvm", "system_disk_lvm.json", With(false, true), {}, {}},
        Case{"NtfsFirstAllowed", "ntfs_first_stick.json", With(true, true), {"/media/alice/KINGSTON NTFS"}, {}},
        Case{"NtfsFirstRefused",
             "ntfs_first_stick.json",
             With(true, false),
             {},
             {"Found NTFS USB= /media/alice/KINGSTON Label = KINGSTON"}},
        Case{"Exfat", "exfat_stick.json", With(true, true), {}, {kExfatWarning}},
        Case{"Fat16", "fat16_card.json", With(true, true), {}, {"Found FAT USB= /media/alice/CAMERA Label = CAMERA"}},
        Case{"InternalHidden", "internal_fat32.json", With(true, true), {}, {}},
        Case{"InternalShown", "internal_fat32.json", With(false, true), {"/mnt/data FAT32"}, {}},
        Case{"CardReaderWithoutMedium", "card_reader_empty.json", With(false, true), {}, {}},
        Case{"TwoPartitionsOfferedOnce", "two_partitions.json", With(true, true), {"/media/alice/BOOT FAT32"}, {}},
        Case{"WholeDiskFileSystem", "superfloppy.json", With(true, true), {"/media/alice/INTENSO FAT32"}, {}},
        // Disk order: the internal disk, the stick, the empty reader, the exFAT stick.
        Case{"DeskInOrder",
             "desk.json",
             With(false, true),
             {"/mnt/data FAT32", "/media/alice/STICK FAT32"},
             {kExfatWarning}},
        Case{"DeskRemovableOnly", "desk.json", With(true, true), {"/media/alice/STICK FAT32"}, {kExfatWarning}},
        // The blacklist hides the stick it names and puts " - " before other warnings.
        Case{"BlacklistedStick", "desk.json", With(true, true, true, kSanDisk), {}, {" - " + kExfatWarning}},
        Case{"BlacklistedExfatNotWarned",
             "desk.json",
             With(true, true, true, kSamsung),
             {"/media/alice/STICK FAT32"},
             {}},
        // Warnings compare identities ignoring case; the acceptance test exactly.
        Case{"BlacklistLowerCase",
             "desk.json",
             With(true, true, true,
                  "sandisk_cruzer_blade_4c530001230101115142;samsung_flash_drive_fit_0374519060004412"),
             {"/media/alice/STICK FAT32"},
             {}},
        // BLUnit is kept while the blacklist is off: nothing is hidden.
        Case{"BlacklistOff",
             "desk.json",
             With(true, true, false, kSanDisk + ";" + kSamsung),
             {"/media/alice/STICK FAT32"},
             {kExfatWarning}}),
    [](const auto& info) { return std::string(info.param.name); });

// One FAT32 stick traced through every USB_info field. DriveType and DiskIndex are text, sizes are
// doubles, and UnitId is model and serial joined with underscores.
TEST(Discovery, FillsEveryFieldOfTheOfferedRecord) {
  ScanOutcome outcome = Discover(Layout("fat32_stick.json"), With(true, true));
  ASSERT_EQ(outcome.offered.size(), 1u);
  const USB_info& info = outcome.offered[0];
  EXPECT_EQ(info.Letter, "/media/alice/STICK");
  EXPECT_EQ(info.VolumeLabel, "STICK");
  EXPECT_EQ(info.DiskIndex, "1");
  EXPECT_EQ(info.VolumeSerial, "1A2B-3C4D");
  EXPECT_EQ(info.FileSystem, "FAT32");
  EXPECT_EQ(info.Model, "SanDisk Cruzer Blade");
  EXPECT_EQ(info.TotalSize, 16000221184.0);
  EXPECT_EQ(info.FreeSpace, 15983443968.0);
  EXPECT_EQ(info.DriveType, "2");
  EXPECT_EQ(info.PnpSerial, "4C530001230101115142");
  EXPECT_EQ(info.TotalSectors, "31266816");
  EXPECT_EQ(info.Device, "/dev/sdb1");
  EXPECT_EQ(info.DiskDevice, "/dev/sdb");
  EXPECT_EQ(info.MountPoint, "/media/alice/STICK");
  EXPECT_EQ(info.UnitId, kSanDisk);
  EXPECT_EQ(info.PartitionTable, "dos");
  EXPECT_EQ(info.PartitionNumber, 1);
  EXPECT_EQ(info.FsType, "vfat");
}

// The NTFS serial is shown as the low half in XXXX-XXXX form. An unmounted volume is listed by its
// device node, and its sizes stay 0.
TEST(Discovery, NtfsSerialIsTheLowHalfAndUnmountedVolumesAreNamedByTheirNode) {
  ScanOutcome ntfs = Discover(Layout("ntfs_first_stick.json"), With(true, true));
  ASSERT_EQ(ntfs.offered.size(), 1u);
  EXPECT_EQ(ntfs.offered[0].VolumeSerial, "2A9C-4417");

  ScanOutcome unmounted = Discover(Layout("fat32_stick_unmounted.json"), With(true, true));
  ASSERT_EQ(unmounted.offered.size(), 1u);
  EXPECT_EQ(unmounted.items, std::vector<std::string>{"/dev/sdb1 FAT32"});
  EXPECT_FALSE(unmounted.offered[0].Mounted());
  // No statvfs for an unmounted volume: the sizes stay 0 unless the header was read.
  EXPECT_EQ(unmounted.offered[0].TotalSize, 0.0);
}

// Without udev data, model and serial become "Unknown", UnitId falls back to the kernel name and
// Letter to the node. The file system comes from the probe, and the probe's lower-case UUID is
// upper-cased: "1a2b-3c4d" becomes "1A2B-3C4D".
TEST(Discovery, WithoutUdevTheProbeFillsTheFileSystem) {
  ScanInputs inputs = Layout("no_udev.json");
  inputs.facts["sdb"].removable = true;
  inputs.facts["sdb1"].probe = {{"TYPE", "vfat"}, {"VERSION", "FAT32"}, {"UUID", "1a2b-3c4d"}, {"USAGE", "filesystem"}};
  inputs.facts["sdb1"].fs_total = 16000221184;
  inputs.facts["sdb1"].fs_free = 16000204800;
  ScanOutcome outcome = Discover(inputs, With(true, true));
  ASSERT_EQ(outcome.offered.size(), 1u);
  const USB_info& info = outcome.offered[0];
  EXPECT_EQ(info.Letter, "/dev/sdb1");
  EXPECT_EQ(info.VolumeLabel, "");  // a file system without label, not an unknown one
  EXPECT_EQ(info.VolumeSerial, "1A2B-3C4D");
  EXPECT_EQ(info.Model, "Unknown");
  EXPECT_EQ(info.PnpSerial, "Unknown");
  EXPECT_EQ(info.FreeSpace, 16000204800.0);
  EXPECT_EQ(info.UnitId, "sdb");
}

// A removable disk whose partition has no probe result is not offered. It gets one Information
// notice and is kept in unrecognised with the label "Unknown".
TEST(Discovery, UnknownFileSystemsAreListedAfterTheScan) {
  ScanInputs inputs = Layout("no_udev.json");
  inputs.facts["sdb"].removable = true;  // probed, nothing recognised
  ScanOutcome outcome = Discover(inputs, With(true, true));
  EXPECT_TRUE(outcome.offered.empty());
  ASSERT_EQ(outcome.notices.size(), 1u);
  EXPECT_EQ(outcome.notices[0].kind, MessageKind::Information);
  EXPECT_EQ(outcome.notices[0].text, "Error in the unit /dev/sdb1 Unknown: Unknown filesystem!");
  ASSERT_EQ(outcome.unrecognised.size(), 1u);
  EXPECT_EQ(outcome.unrecognised[0].VolumeLabel, "Unknown");
}

// Layout's user name goes into the suggested setfacl command for the unreadable node.
TEST(Discovery, AnUnreadableVolumeNamesTheCommandThatGrantsReading) {
  ScanInputs inputs = Layout("no_udev.json");
  inputs.facts["sdb1"].unreadable = true;
  ScanOutcome outcome = Discover(inputs, With(true, true));
  ASSERT_EQ(outcome.notices.size(), 1u);
  EXPECT_NE(outcome.notices[0].text.find("sudo setfacl -m u:alice:r /dev/sdb1"), std::string::npos)
      << outcome.notices[0].text;
}

// First a mountinfo line makes /dev/sdb1 the root mount, then a swaps line makes it swap. Either
// one alone marks sdb as the system disk, so nothing is offered even with hard disks shown.
TEST(Discovery, AMountOfTheSystemSeenOnlyInMountinfoMakesTheSystemDisk) {
  ScanInputs inputs = Layout("no_udev.json");
  inputs.facts["sdb"].removable = true;
  inputs.facts["sdb1"].probe = {{"TYPE", "vfat"}, {"VERSION", "FAT32"}};
  inputs.mounts = ParseMountInfo("27 1 8:17 / / rw,relatime - vfat /dev/sdb1 rw\n");
  EXPECT_TRUE(Discover(inputs, With(false, true)).offered.empty());
  inputs.mounts.clear();
  inputs.swaps = ParseSwaps("Filename\tType\tSize\tUsed\tPriority\n/dev/sdb1 partition 8388604 0 -2\n");
  EXPECT_TRUE(Discover(inputs, With(false, true)).offered.empty());
}

// English is restored right after Discover and before any ASSERT, which could return early, so
// later tests never see this translation. The notice is still produced, only with show off.
TEST(Discovery, BrokenTranslationOfTheUnknownFileSystemTextIsOnlyLogged) {
  ScanInputs inputs = Layout("no_udev.json");
  inputs.facts["sdb"].removable = true;
  Translator::Instance().SetTranslations({{"rsunkfs", "Errore nell'unita %s"}}, {});
  ScanOutcome outcome = Discover(inputs, With(true, true));
  Translator::Instance().UseEnglish();
  ASSERT_EQ(outcome.notices.size(), 1u);
  EXPECT_FALSE(outcome.notices[0].show);
}

// The log line writes the serial without its dash and the disk as PHYSICALDRIVE plus DiskIndex.
// The free and total space line appears only for a mounted volume; the unmounted one ends after
// the tab.
TEST(Discovery, DescribesEachExaminedVolume) {
  ScanOutcome outcome = Discover(Layout("fat32_stick.json"), With(true, true));
  ASSERT_EQ(outcome.log.size(), 1u);
  EXPECT_EQ(outcome.log[0],
            "Tipo interfaccia: 2 USB\r\n\tNome: SanDisk Cruzer Blade /media/alice/STICK STICK\r\n\t"
            "File System: FAT32 S\\N: 1A2B3C4D\r\n\tPHYSICALDRIVE1\r\n\tSpazio 15983443968 16000221184");

  ScanOutcome unmounted = Discover(Layout("fat32_stick_unmounted.json"), With(true, true));
  ASSERT_EQ(unmounted.log.size(), 1u);
  EXPECT_EQ(unmounted.log[0],
            "Tipo interfaccia: 2 USB\r\n\tNome: SanDisk Cruzer Blade /dev/sdb1 STICK\r\n\t"
            "File System: FAT32 S\\N: 1A2B3C4D\r\n\tPHYSICALDRIVE1\r\n\t");
}

// Output that is not JSON, such as an lsblk error message, sets error instead of giving an empty
// scan.
TEST(Discovery, ReportsUnreadableLsblkOutput) {
  ScanInputs inputs;
  inputs.lsblk_json = "lsblk: unknown column: FSVER";
  EXPECT_FALSE(Discover(inputs, With(true, true)).error.empty());
}

// SplitBlUnit trims spaces and drops empty parts but keeps their order. JoinBlUnit sorts and
// removes duplicates. UnitIdentity joins model and serial with '_', replacing the model's space,
// and uses the kernel name when both are missing.
TEST(Discovery, BlUnitIsASortedListOfIdentities) {
  EXPECT_EQ(SplitBlUnit(" b ;a;;c "), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(JoinBlUnit({"sdc", "Kingston_X_1", "sdc"}), "Kingston_X_1;sdc");
  EXPECT_EQ(UnitIdentity(std::string("Generic- Multi-Card"), std::string("058F63666485"), "sdc"),
            "Generic-_Multi-Card_058F63666485");
  EXPECT_EQ(UnitIdentity(std::nullopt, std::nullopt, "loop3"), "loop3");
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

// With NTFS off and hard disks hidden, each volume not offered gets a device and a reason. The
// exFAT stick's reason names FAT32 as the only accepted file system, and both partitions of the
// system disk are listed.
TEST(Discovery, SaysWhyEachVolumeWasNotOffered) {
  ScanSettings settings = With(true, true);
  settings.ntfs = false;
  ScanOutcome desk = Discover(Layout("desk.json"), settings);
  std::vector<std::string> lines;
  for (const auto& skipped : desk.skipped) lines.push_back(skipped.device + ": " + skipped.reason);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "/dev/sda1: on a fixed disk, and hard disks are hidden (USB/HideHD)",
                       "/dev/sdd1: its file system exFAT is not FAT32",
                       "/dev/nvme0n1p1: on the disk of the running system",
                       "/dev/nvme0n1p2: on the disk of the running system",
                   }));

  // Only the first volume of a disk is considered; the second partition is skipped with its own
  // reason.
  ScanOutcome two = Discover(Layout("two_partitions.json"), settings);
  ASSERT_FALSE(two.skipped.empty());
  EXPECT_EQ(two.skipped.back().device, "/dev/sdb2");
  EXPECT_EQ(two.skipped.back().reason, "not the first volume of its disk");

  // Turning the blacklist on with the stick's identity makes the reason name that identity and the
  // BLUnit setting.
  settings.black_list = true;
  settings.black_list_text = "1";
  settings.bl_unit = kSanDisk;
  ScanOutcome listed = Discover(Layout("fat32_stick.json"), settings);
  EXPECT_EQ(listed.skipped.back().reason, "its unit " + kSanDisk + " is blacklisted (USB/BLUnit)");
}

}  // namespace
}  // namespace velmo
