// Needs installed programs: 7z mtools mkfs.fat syslinux
// velmo-cli's commands for the person's own entries and the window's remaining
// catalogue and selection commands, each run as its own process (a restart between any
// two), checked through "list" and the state files.

#include <gtest/gtest.h>

#include "catalogue/enciphered_file.h"
#include "platform/process.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Catalogue IDs taken from the program folder MakeProgramFolder builds; the list checks show
// kWin10 under the Windows section.
constexpr const char* kWin10 = "s-win-INS-0100-01";
constexpr const char* kGrub = "s-uti-GRB-0206-01";

struct EntryCommandsTest : ::testing::Test {
  TempDir home;
  TempDir work;
  std::string key;

  // The returned key is kept for Ids, which needs it to read the keyed CFG files back.
  void SetUp() override { key = MakeProgramFolder(home.path()); }
  ProcessResult Run(std::vector<std::string> args) {
    // --yes goes first so every command answers its questions yes; without a terminal and without
    // --yes, a question is answered No.
    args.insert(args.begin(), "--yes");
    return RunVelmoCli(home.path(), std::move(args), LaunchMode::ReadMerged);
  }
  fs::path Image(const std::string& name) {
    fs::path p = work.path() / name;
    // An image is a small text file written only the first time a name is asked for, so later
    // calls return the same path string that add and list print.
    if (!fs::exists(p)) WriteText(p, "image " + name);
    return p;
  }
  // The IDs of the elements of a CFG file, in order.
  std::vector<std::string> Ids(const char* file) {
    pugi::xml_document doc;
    std::vector<std::string> ids;
    // An unreadable or missing file gives an empty list, so a check such as "charger.xml is empty"
    // also passes when the file is absent.
    if (!ReadKeyedDocument(home.path() / "CFG" / file, key, doc)) return ids;
    for (pugi::xml_node e : doc.document_element().children()) ids.push_back(e.attribute("ID").value());
    return ids;
  }
  // The ID at the head of the line "ID<TAB>name" an add prints.
  static std::string FirstId(const ProcessResult& r) {
    // Walks the output line by line and returns the first line starting with "s-", cut at its tab;
    // "s-sofmy-ISO-0\tX" gives "s-sofmy-ISO-0". A line with no tab is returned whole, and no
    // matching line gives an empty string.
    for (size_t at = 0; at < r.output.size();) {
      size_t end = r.output.find('\n', at);
      std::string line = r.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.starts_with("s-")) return line.substr(0, line.find('\t'));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return {};
  }
  static bool Has(const ProcessResult& r, const std::string& part) { return r.output.find(part) != std::string::npos; }
};

TEST_F(EntryCommandsTest, WindowsCopyIsItsOwnEntryAcrossRestartsAndItsDeleteTouchesIsoLoadedOnly) {
  // Read before any change, so the delete step can prove that the copy commands never rewrite the
  // catalogue file.
  const std::string catalogue_before = ReadText(home.path() / "CFG" / "QIX_WIN.xml").value_or("");
  ProcessResult added = Run(
      {"windows-copy", "add", kWin10, "Windows 10 Work", Image("work.iso").string(), "--help-text", "the work image"});
  ASSERT_EQ(added.exit_code, 0) << added.output;
  // A copy's ID is the catalogue ID with a digit appended, starting at 0; the second copy gets 1
  // even though it is made from the first copy.
  EXPECT_TRUE(Has(added, std::string(kWin10) + "0\tWindows 10 Work")) << added.output;

  // A second copy made from the first leads back to the catalogue entry; the same image
  // or a catalogue name is refused.
  ProcessResult second =
      Run({"windows-copy", "add", std::string(kWin10) + "0", "Windows 10 Lab", Image("lab.iso").string()});
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_TRUE(Has(second, std::string(kWin10) + "1\tWindows 10 Lab"));
  ProcessResult same = Run({"windows-copy", "add", kWin10, "Other", Image("work.iso").string()});
  // A duplicate is refused with exit code 1, which is distinct from the usage error code 2 that
  // rename gives without options. A repeated image name and a catalogue name each produce their
  // own message.
  EXPECT_EQ(same.exit_code, 1);
  EXPECT_TRUE(Has(same, "Name ISO already assigned")) << same.output;
  ProcessResult taken = Run({"windows-copy", "add", kWin10, "Windows 10 Installer", Image("x.iso").string()});
  EXPECT_EQ(taken.exit_code, 1);
  EXPECT_TRUE(Has(taken, "Name already assigned")) << taken.output;

  ProcessResult list = Run({"list"});
  // List rows are tab-separated: section, ID, name, version, image name and assigned path. The
  // copy shows the catalogue entry's version.
  EXPECT_TRUE(Has(
      list, "Windows\t" + std::string(kWin10) + "0\tWindows 10 Work\t22H2\twork.iso\t" + Image("work.iso").string()))
      << list.output;
  EXPECT_TRUE(Has(list, "Windows\t" + std::string(kWin10) + "1\tWindows 10 Lab"));
  // Selecting the copy before deleting it lets the charger.xml check show that delete also drops
  // the copy from the selection.
  ASSERT_EQ(Run({"select", std::string(kWin10) + "0"}).exit_code, 0);

  ProcessResult deleted = Run({"windows-copy", "delete", std::string(kWin10) + "0"});
  ASSERT_EQ(deleted.exit_code, 0) << deleted.output;
  // After the delete, only the second copy remains in iso_loaded.xml, the catalogue file is
  // unchanged, and no uninstalled.ini is created, so the catalogue entry stays listed.
  EXPECT_EQ(Ids("iso_loaded.xml"), std::vector<std::string>{std::string(kWin10) + "1"});
  EXPECT_EQ(ReadText(home.path() / "CFG" / "QIX_WIN.xml").value_or(""), catalogue_before);
  EXPECT_FALSE(fs::exists(home.path() / "CFG" / "uninstalled.ini"));
  list = Run({"list"});
  EXPECT_FALSE(Has(list, "Windows 10 Work"));
  EXPECT_TRUE(Has(list, "Windows 10 Installer"));
  EXPECT_TRUE(Ids("charger.xml").empty());

  // A catalogue entry with nothing of its own in iso_loaded.xml: nothing is deleted.
  ProcessResult nothing = Run({"windows-copy", "delete", kWin10});
  // The catalogue ID has no record of its own in iso_loaded.xml, so delete refuses it with exit
  // code 1.
  EXPECT_EQ(nothing.exit_code, 1);
  EXPECT_TRUE(Has(nothing, "Name already assigned in Windows - VELMO")) << nothing.output;
}

TEST_F(EntryCommandsTest, ExtraEntriesAreAddedModifiedAndDeleted) {
  ProcessResult added = Run({"entry", "add", "Rescue", "rescue.iso", "--mode", "memdisk-raw", "--category",
                             "tools; rescue", "--home-page", "example.org", "--assign", Image("rescue.iso").string()});
  ASSERT_EQ(added.exit_code, 0) << added.output;
  // Only the ID's prefix is fixed, so the full ID is read from the add's output and used in every
  // later command.
  const std::string full_id = FirstId(added);
  ASSERT_TRUE(full_id.starts_with("s-ex-ISO-0-")) << added.output;

  ProcessResult grub = Run({"entry", "add", "Old", "old.iso", "--mode", "grub"});
  EXPECT_EQ(grub.exit_code, 0);
  // The grub mode is accepted with a warning and exit code 0. An entry with no mode, or with a
  // derivate the program does not know, is refused with 1.
  EXPECT_TRUE(Has(grub, "GRUB4DOS (grub.exe) is not part of this program")) << grub.output;
  EXPECT_EQ(Run({"entry", "add", "Nothing", "n.iso"}).exit_code, 1);
  ProcessResult unknown = Run({"entry", "add", "Nope", "n.iso", "--derivate", "Windows_installer_DER"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_TRUE(Has(unknown, "no derivate Windows_installer_DER")) << unknown.output;

  // A modification that repeats another entry's image name is refused.
  ProcessResult clash = Run({"entry", "modify", full_id, "--image-name", "old.iso"});
  EXPECT_EQ(clash.exit_code, 1);
  EXPECT_TRUE(Has(clash, "Name ISO already assigned")) << clash.output;
  ProcessResult modified = Run({"entry", "modify", full_id, "--name", "Rescue Disc", "--type", "Utility"});
  ASSERT_EQ(modified.exit_code, 0) << modified.output;
  // The refused modify changes nothing. The accepted one leaves the entry's ID last in
  // QIX_EXT.xml, so modifying neither moves nor renumbers it.
  EXPECT_EQ(Ids("QIX_EXT.xml").back(), full_id);

  ProcessResult list = Run({"list"});
  // Extra entries have an empty version column, which gives the double tab.
  EXPECT_TRUE(Has(list, "Extra\t" + full_id + "\tRescue Disc\t\trescue.iso\t" + Image("rescue.iso").string()))
      << list.output;

  ASSERT_EQ(Run({"select", full_id}).exit_code, 0);
  ProcessResult deleted = Run({"entry", "delete", full_id});
  ASSERT_EQ(deleted.exit_code, 0) << deleted.output;
  // Only the grub-mode entry added earlier is left in QIX_EXT.xml.
  EXPECT_EQ(Ids("QIX_EXT.xml").size(), 1u);
  EXPECT_TRUE(Ids("charger.xml").empty());
  EXPECT_FALSE(Has(Run({"list"}), "Rescue Disc"));
}

TEST_F(EntryCommandsTest, UsefulSoftwareIsAddedAndDeleted) {
  ProcessResult added = Run({"useful", "add", "Rufus", "rufus.exe", "--home-page", "rufus.ie", "--notes", "n"});
  ASSERT_EQ(added.exit_code, 0) << added.output;
  // The first useful-software entry gets the ID s-sofmy-ISO-0. Reusing its file name is refused
  // like an image name.
  EXPECT_TRUE(Has(added, "s-sofmy-ISO-0\tRufus"));
  ProcessResult again = Run({"useful", "add", "Other", "rufus.exe"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_TRUE(Has(again, "Name ISO already assigned"));
  EXPECT_TRUE(Has(Run({"list"}), "Useful software\ts-sofmy-ISO-0\tRufus"));
  ASSERT_EQ(Run({"useful", "delete", "s-sofmy-ISO-0"}).exit_code, 0);
  // Deleting the only entry also removes the whole QIX_SOF_my.xml.
  EXPECT_FALSE(fs::exists(home.path() / "CFG" / "QIX_SOF_my.xml"));
  EXPECT_FALSE(Has(Run({"list"}), "Rufus"));
}

TEST_F(EntryCommandsTest, WindowCommandsRenameUnassignSelectionsSettingsLogsAndReport) {
  ProcessResult renamed = Run({"rename", kGrub, "--name", "My GRUB", "--help-text", "rescue prompt"});
  ASSERT_EQ(renamed.exit_code, 0) << renamed.output;
  EXPECT_TRUE(Has(Run({"list"}), std::string(kGrub) + "\tMy GRUB\t"));
  // rename without --name or --help-text is a usage error, exit code 2.
  EXPECT_EQ(Run({"rename", kGrub}).exit_code, 2);

  ASSERT_EQ(Run({"assign", kGrub, Image("grub-rescue-cdrom.iso").string()}).exit_code, 0);
  ProcessResult all = Run({"selection", "all"});
  ASSERT_EQ(all.exit_code, 0) << all.output;
  EXPECT_TRUE(Has(all, std::string(kGrub) + "\tMy GRUB"));
  const fs::path saved = work.path() / "selected.xml";
  ASSERT_EQ(Run({"selection", "save", saved.string()}).exit_code, 0);
  ASSERT_EQ(Run({"deselect", "--all"}).exit_code, 0);
  ProcessResult loaded = Run({"selection", "load", saved.string()});
  ASSERT_EQ(loaded.exit_code, 0) << loaded.output;
  EXPECT_TRUE(Has(loaded, kGrub));
  // The selection is saved, cleared and loaded back; afterwards charger.xml holds just the
  // assigned entry that "selection all" had picked.
  EXPECT_EQ(Ids("charger.xml"), std::vector<std::string>{kGrub});

  ASSERT_EQ(Run({"unassign", kGrub}).exit_code, 0);
  ProcessResult list = Run({"list"});
  // unassign drops the image path and the selection but keeps the renamed name. A second unassign
  // has nothing to remove and exits with 1.
  EXPECT_TRUE(Has(list, std::string(kGrub) + "\tMy GRUB\t")) << list.output;  // the own name stays
  EXPECT_FALSE(Has(list, Image("grub-rescue-cdrom.iso").string()));
  EXPECT_TRUE(Ids("charger.xml").empty());
  EXPECT_EQ(Run({"unassign", kGrub}).exit_code, 1);

  ProcessResult report = Run({"report", "save"});
  ASSERT_EQ(report.exit_code, 0) << report.output;
  EXPECT_TRUE(fs::exists(home.path() / "log" / "log_report.txt")) << report.output;
  // A dated log file made by hand must be removed by delete-logs, while the saved report stays.
  WriteText(home.path() / "log" / "2020-01-01.log", "old");
  ASSERT_EQ(Run({"delete-logs"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(home.path() / "log" / "2020-01-01.log"));
  EXPECT_TRUE(fs::exists(home.path() / "log" / "log_report.txt"));

  ASSERT_EQ(Run({"set", "Settings/textsize", "14"}).exit_code, 0);
  ASSERT_EQ(Run({"reset-settings"}).exit_code, 0);
  // reset-settings must take the textsize value just set back out of VELMO.ini.
  EXPECT_EQ(ReadText(home.path() / "CFG" / "VELMO.ini").value_or("").find("textsize=14"), std::string::npos);

  ProcessResult help = Run({"--help"});
  for (const char* heading : {"Your own entries:", "Catalogue and selection:", "Settings, logs and report:"})
    EXPECT_TRUE(Has(help, heading)) << help.output;
}

// A GRUB4DOS boot mode can be chosen, but its entry fails the build with that reason,
// while an entry of the memdisk mode beside it installs.
TEST(EntryBuildTest, GrubForDosEntryFailsItsBuildAndTheMemdiskEntryInstalls) {
  TempDir dir;
  const fs::path home = dir.path() / "home";
  CopyBuiltProgramFolder(home);
  // Removing the catalogue of extra entries leaves only the two entries added below as extra
  // entries.
  fs::remove(home / "CFG" / "QIX_EXT.xml");
  auto run = [&home](std::vector<std::string> args) {
    args.insert(args.begin(), "--yes");
    // The fourth argument runs the velmo-cli inside the copied folder.
    return RunVelmoCli(home, std::move(args), LaunchMode::ReadMerged, home / "velmo-cli");
  };
  const fs::path image = dir.path() / "small.iso";
  WriteText(image, std::string(4096, 'x'));
  ProcessResult grub = run({"entry", "add", "Old Loader", "small.iso", "--mode", "grub", "--assign", image.string()});
  ASSERT_EQ(grub.exit_code, 0) << grub.output;
  ProcessResult memdisk = run({"entry", "add", "Small", "small.iso", "--mode", "memdisk", "--assign", image.string()});
  ASSERT_EQ(memdisk.exit_code, 0) << memdisk.output;
  ProcessResult all = run({"selection", "all"});
  ASSERT_EQ(all.exit_code, 0) << all.output;
  ASSERT_NE(all.output.find("Old Loader"), std::string::npos) << all.output;
  ASSERT_NE(all.output.find("Small"), std::string::npos) << all.output;

  ProcessResult built = run({"build-usb", "--image", (dir.path() / "stick.img").string(), "--size", "64M"});
  // The build must end with code 3 and give the grub entry's reason, while the memdisk entry gets
  // no such line and shows up in the stick's installed list.
  EXPECT_EQ(built.exit_code, 3) << built.output;
  EXPECT_NE(built.output.find("Old Loader was not installed: its boot mode starts GRUB4DOS (grub.exe), which this "
                              "program does not carry"),
            std::string::npos)
      << built.output;
  EXPECT_EQ(built.output.find("Small was not installed"), std::string::npos) << built.output;
  ProcessResult listed = run({"installed", "--image", (dir.path() / "stick.img").string()});
  EXPECT_NE(listed.output.find("\tSmall"), std::string::npos) << listed.output;
  EXPECT_EQ(listed.output.find("Old Loader"), std::string::npos) << listed.output;
}

}  // namespace
}  // namespace velmo
