/*
 * Tests the record kept on the stick of what is installed, and the uninstall that uses it.
 * UpdateInventory writes an ISOs XML document with one software element per entry of lists.Main,
 * filling in the placeholders of the menu rules and keeping a .back copy; ReadInstalledIds reads
 * the IDs back, and RemoveFromInventory drops one. RecordUninstall gathers each entry's folders
 * into an uninstall file with a use count per folder, and StartUninstall plus Execute consult
 * those counts, so a folder shared by two entries goes only with its last user. ConfinedRelative,
 * SortSelection and WriteReportHeader are tested on their own.
 */
#include "builder/stick/inventory.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "app/context.h"
#include "builder/build_job.h"
#include "builder/media/build_commands.h"
#include "builder/media/uninstall.h"
#include "builder/stick/target_volume.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {
namespace fs = std::filesystem;

// IsoFile and NameISO both default to name + ".iso" and SourceFile to QIX_LNX.xml; the report
// header test counts entries by that source file.
Software Entry(const std::string& id, const std::string& name, std::vector<Rule> rules) {
  Software s;
  s.ID = id;
  s.Name = name;
  s.SourceFile = "QIX_LNX.xml";
  s.Version = "1.0";
  s.NameISO = name + ".iso";
  s.IsoFile = name + ".iso";
  s.Rules = std::move(rules);
  return s;
}

class InventoryTest : public ::testing::Test {
 protected:
  // The stick root is created first, so every test starts with an existing, empty target folder.
  InventoryTest() : ctx(dir.path() / "prog", ui), th(ctx) {
    fs::create_directories(root());
    th.options.Mode = "USB";
    th.target.Root = root();
    th.options.Temp = dir.path() / "temp";
  }
  fs::path root() const { return dir.path() / "stick"; }

  // Members initialise in declaration order: dir must come before ctx, which uses dir.path(), and
  // ui and ctx before the members built from them.
  TempDir dir;
  ScriptedUi ui;
  AppContext ctx;
  BuildJob th;
};

TEST_F(InventoryTest, RecordsEachEntryOnceWithItsMenuRulesFilledIn) {
  Software plain = Entry("s-lnx-A", "Alpha",
                         {{"Extract", "x|casper"},
                          {"PathMenuUSB", "name_software|kernel /NomeISO/vmlinuz|x"},
                          {"PathMenuEFI", "/boot/grub/NomeFileIso.cfg"}});
  // A name with a space shows two substitutions: NomeISO turns into alpha-live.iso with a hyphen,
  // while NomeFileIso keeps the space, giving /boot/grub/alpha live.iso.cfg.
  plain.IsoFile = "alpha live.iso";
  // The derived entry has no PathMenuUSB of its own; it takes its rules from tpl, whose Name
  // matches Derivata, and the part of DirEstrazione after the bar replaces DirEstrazione, giving
  // kernel /usbfolder/vmlinuz.
  Software derived = Entry("s-lnx-B", "Beta", {{"Uninstall", "DirEstrazione"}});
  derived.IsDerivate = true;
  derived.Derivata = "Ubuntu_DER";
  derived.DirEstrazione = "isofolder|usbfolder";
  derived.HasTipo = true;
  derived.Tipo = "Linux";
  Software tpl;
  tpl.Name = "Ubuntu_DER";
  tpl.Rules = {{"Extract", "x|casper|DirEstrazione"}, {"PathMenuUSB", "name_software|kernel /DirEstrazione/vmlinuz"}};
  th.lists.Main = {plain, derived};

  UpdateInventory(th, root(), {tpl});
  // The second run must replace the elements, not add to them: exactly two software elements
  // remain.
  UpdateInventory(th, root(), {tpl});  // written again: still one element each

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(InventoryFile(root()).c_str()));
  auto sws = doc.child("ISOs").children("software");
  ASSERT_EQ(std::distance(sws.begin(), sws.end()), 2);
  auto a = doc.child("ISOs").first_child();
  // ID must be the first attribute, Der is empty for a plain entry, nameXML holds SourceFile, and
  // tipo is written only for the entry with HasTipo set.
  EXPECT_STREQ(a.first_attribute().name(), "ID");
  EXPECT_STREQ(a.attribute("ID").value(), "s-lnx-A");
  EXPECT_STREQ(a.attribute("Der").value(), "");
  EXPECT_STREQ(a.child_value("nameXML"), "QIX_LNX.xml");
  EXPECT_STREQ(a.child_value("PathMenuUSB"), "Alpha|kernel /alpha-live.iso/vmlinuz|x");
  EXPECT_STREQ(a.child_value("PathMenuEFI"), "/boot/grub/alpha live.iso.cfg");
  EXPECT_FALSE(a.child("tipo"));
  auto b = a.next_sibling("software");
  EXPECT_STREQ(b.attribute("Der").value(), "Ubuntu_DER");
  EXPECT_STREQ(b.child_value("tipo"), "Linux");
  EXPECT_STREQ(b.child_value("PathMenuUSB"), "Beta|kernel /usbfolder/vmlinuz");
  EXPECT_TRUE(fs::exists(root() / "VELMO" / "software.xml.back"));
  // The IDs come back in the order of lists.Main.
  EXPECT_EQ(ReadInstalledIds(root()), (std::vector<std::string>{"s-lnx-A", "s-lnx-B"}));

  EXPECT_TRUE(RemoveFromInventory(ctx, root(), "s-lnx-A"));
  EXPECT_EQ(ReadInstalledIds(root()), (std::vector<std::string>{"s-lnx-B"}));
  // A root with no inventory gives an empty list instead of an error.
  EXPECT_EQ(ReadInstalledIds(dir.path() / "nowhere"), std::vector<std::string>{});
}

TEST_F(InventoryTest, WindowsInstallerWithoutItsMarkerGetsNoEfiMenu) {
  // The PathMenuEFI rule is dropped from the record while PathMenuUSB stays; no template is
  // passed, so the rules are the entry's own.
  Software win = Entry("s-win-X", "Win", {{"PathMenuEFI", "/efi/x.cfg"}, {"PathMenuUSB", "t|k"}});
  win.IsDerivate = true;
  win.Derivata = "Windows_installer_DER";
  win.DirEstrazione = "win";
  th.lists.Main = {win};
  UpdateInventory(th, root(), {});
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(InventoryFile(root()).c_str()));
  EXPECT_FALSE(doc.child("ISOs").first_child().child("PathMenuEFI"));
  EXPECT_TRUE(doc.child("ISOs").first_child().child("PathMenuUSB"));
}

// Two images share "shared": the first uninstall keeps it, the second removes it.
TEST_F(InventoryTest, UninstallCountsSharedFoldersAndStaysInsideTheStick) {
  // The uninstall rule lists folders separated by spaces; NomeFileIso expands to A.iso, and
  // ..\outside points outside the stick, so it must survive.
  Software a = Entry("s-a", "A", {{"Uninstall", "afolder shared NomeFileIso ..\\outside"}});
  Software b = Entry("s-b", "B", {{"Uninstall", "bfolder shared"}});
  for (const char* f : {"afolder/x/1.bin", "afolder/2.bin", "bfolder/3.bin", "shared/info", "A.iso", "A.iso.cfg"})
    WriteText(root() / f, "data");
  WriteText(dir.path() / "outside" / "keep.txt", "must stay");
  RecordUninstall(th, root(), a);
  RecordUninstall(th, root(), b);
  th.lists.Main = {a, b};
  UpdateInventory(th, root(), {});
  ASSERT_TRUE(fs::exists(th.options.Temp / "VELMO" / "_uninstall"));  // kept for the final copy
  // shared is counted twice because both entries list it.
  EXPECT_NE(ReadText(UninstallFile(root()))->find("shared = 2"), std::string::npos) << *ReadText(UninstallFile(root()));

  auto volume = OpenFolderVolume(root());
  // Every question is answered yes, so the confirmation goes through.
  ui.default_answer = true;
  auto worker = StartUninstall(ctx, a, volume.get());
  ASSERT_NE(worker, nullptr);
  std::vector<std::string> statuses;
  worker->notify.OnStatus = [&](const UninstallJob& t) { statuses.push_back(t.StatusText); };
  bool menus = false;
  worker->notify.OnMenus = [&](const UninstallJob&) { menus = true; };
  worker->Execute();
  EXPECT_TRUE(menus);
  EXPECT_FALSE(fs::exists(root() / "afolder"));
  EXPECT_FALSE(fs::exists(root() / "A.iso"));
  EXPECT_FALSE(fs::exists(root() / "A.iso.cfg"));
  // A's folder, image and cfg are gone, shared stays, its count drops to 1, and both afolder and
  // the [s-a] section leave the uninstall file.
  EXPECT_TRUE(fs::exists(root() / "shared" / "info"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside" / "keep.txt"));
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Folder shared used by other software"), statuses.end());
  EXPECT_EQ(ReadInstalledIds(root()), (std::vector<std::string>{"s-b"}));
  std::string list = *ReadText(UninstallFile(root()));
  EXPECT_NE(list.find("shared = 1"), std::string::npos) << list;
  EXPECT_EQ(list.find("afolder"), std::string::npos) << list;
  EXPECT_EQ(list.find("[s-a]"), std::string::npos) << list;

  // B is now the last user of shared, so this run removes it together with bfolder.
  worker = StartUninstall(ctx, b, volume.get());
  ASSERT_NE(worker, nullptr);
  worker->Execute();
  EXPECT_FALSE(fs::exists(root() / "shared"));
  EXPECT_FALSE(fs::exists(root() / "bfolder"));
  EXPECT_TRUE(ReadInstalledIds(root()).empty());
}

TEST_F(InventoryTest, UninstallAskedAndDeclinedChangesNothing) {
  Software a = Entry("s-a", "A", {{"Uninstall", "afolder"}});
  WriteText(root() / "afolder" / "f", "x");
  RecordUninstall(th, root(), a);
  auto volume = OpenFolderVolume(root());
  ui.default_answer = false;
  // Declining makes StartUninstall return nullptr after exactly one question, and the folder
  // stays.
  EXPECT_EQ(StartUninstall(ctx, a, volume.get()), nullptr);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].title, "Remove A");
  EXPECT_EQ(ui.questions[0].text, "Do you want to delete A from USB?");
  EXPECT_TRUE(fs::exists(root() / "afolder" / "f"));
}

// Cancel during an uninstall: while nothing is removed the stick stays byte for byte as
// it was (a count already lowered in memory included); from the first removal on the
// uninstall completes, so the inventory never lists an entry whose files are half gone.
TEST_F(InventoryTest, UninstallCancelledLeavesTheStickWholeOrCompletes) {
  struct Case {
    const char* cancel_at;  // status text (its start) on which Cancel is pressed; "" before the start
    bool stops;             // the stick stays as it was
  };
  // The statuses follow the order of A's rule: "shared afolder NomeFileIso" gives the shared
  // notice, then "Removing afolder folder", then the file deletions. The first three cancel points
  // come before any removal, so they stop; the last two come after it.
  const Case cases[] = {
      {"", true},
      {"Folder shared used by other software", true},
      {"Removing afolder folder", true},
      {" ...Deleting file ", false},
      {"Folder afolder removed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancel_at);
    // Each case rebuilds the stick and the temp folder, so no case sees what an earlier one
    // removed.
    fs::remove_all(root());
    fs::remove_all(th.options.Temp);
    Software a = Entry("s-a", "A", {{"Uninstall", "shared afolder NomeFileIso"}});
    Software b = Entry("s-b", "B", {{"Uninstall", "bfolder shared"}});
    for (const char* f : {"afolder/1.bin", "afolder/x/2.bin", "bfolder/3.bin", "shared/info", "A.iso"})
      WriteText(root() / f, "data");
    RecordUninstall(th, root(), a);
    RecordUninstall(th, root(), b);
    th.lists.Main = {a, b};
    UpdateInventory(th, root(), {});
    // Snapshots taken before the run, compared byte for byte when the run stops.
    const std::string counts = *ReadText(UninstallFile(root()));
    const std::string inventory = *ReadText(InventoryFile(root()));

    auto volume = OpenFolderVolume(root());
    ui.default_answer = true;
    auto worker = StartUninstall(ctx, a, volume.get());
    ASSERT_NE(worker, nullptr);
    UninstallJob* running = worker.get();
    std::vector<std::string> reports;
    bool menus = false, done = false;
    worker->notify.OnStatus = [&](const UninstallJob& t) {
      // rfind with position 0 is a prefix test, so " ...Deleting file " matches the first file
      // deletion whatever its name.
      if (*c.cancel_at && t.StatusText.rfind(c.cancel_at, 0) == 0) running->Cancel();
    };
    worker->notify.OnReport = [&](const UninstallJob& t) { reports.push_back(t.StatusText); };
    worker->notify.OnMenus = [&](const UninstallJob&) { menus = true; };
    worker->notify.OnDone = [&](const UninstallJob&) { done = true; };
    // An empty cancel_at cancels before Execute starts.
    if (!*c.cancel_at) worker->Cancel();
    worker->Execute();

    // OnDone fires either way, and the inventory checks Good whether the run stopped or completed.
    EXPECT_TRUE(done);
    EXPECT_EQ(worker->EndedCancelled, c.stops);
    EXPECT_EQ(CheckInventory(root()), InventoryCheck::Good);
    // B's files and the shared folder must survive every case.
    EXPECT_TRUE(fs::exists(root() / "shared" / "info"));
    EXPECT_TRUE(fs::exists(root() / "bfolder" / "3.bin"));
    if (c.stops) {
      EXPECT_FALSE(menus);
      EXPECT_EQ(*ReadText(UninstallFile(root())), counts);
      EXPECT_EQ(*ReadText(InventoryFile(root())), inventory);
      for (const char* f : {"afolder/1.bin", "afolder/x/2.bin", "A.iso"}) EXPECT_TRUE(fs::exists(root() / f)) << f;
      // A stopped run reports exactly "Cancelled" and never rewrites the menus.
      EXPECT_EQ(reports, std::vector<std::string>{"Cancelled"});
    } else {
      EXPECT_TRUE(menus);
      EXPECT_FALSE(fs::exists(root() / "afolder"));
      EXPECT_FALSE(fs::exists(root() / "A.iso"));
      EXPECT_EQ(ReadInstalledIds(root()), (std::vector<std::string>{"s-b"}));
      std::string list = *ReadText(UninstallFile(root()));
      EXPECT_NE(list.find("shared = 1"), std::string::npos) << list;
      EXPECT_EQ(list.find("afolder"), std::string::npos) << list;
      ASSERT_EQ(reports.size(), 1u);
      // A run that could not stop sends a single report that contains "Too late to cancel: A".
      EXPECT_NE(reports[0].find("Too late to cancel: A"), std::string::npos) << reports[0];
    }
  }
}

TEST(ConfinedRelative, KeepsPathsInsideTheRoot) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  } cases[] = {
      {"VELMO\\x", "VELMO/x"},     {"/casper/", "casper"},        {".\\a\\.\\b", "a/b"}, {"..\\etc", std::nullopt},
      {"a/../../b", std::nullopt}, {"C:\\Windows", std::nullopt}, {"", std::nullopt},    {"\\", std::nullopt},
  };
  // Backslashes become slashes, and leading, trailing and "." parts are dropped; a ".." that
  // climbs above the root, a drive letter, an empty string and a lone separator all give nullopt.
  for (const auto& c : cases) EXPECT_EQ(ConfinedRelative(c.text), c.want) << c.text;
}

TEST_F(InventoryTest, SelectionIsSortedAndIncompatibleEntriesAreLeftOut) {
  // ISO.ini lists IDs under NotUSB and NotISO; in USB mode only the NotUSB entry is left out.
  WriteText(ctx.cfg() / "ISO.ini", "[NotUSB]\ns-iso-only=i\n[NotISO]\ns-usb-only=u\n");
  Software useful = Entry("s-sof-1", "Tool", {});
  useful.SourceFile = "QIX_SOF_my.xml";
  Software extra = Entry("s-ex-2", "Extra", {});
  extra.SourceFile = "QIX_EXT.xml";
  SoftwareList selection = {Entry("s-lnx-1", "Linux", {}), Entry("s-iso-only", "IsoOnly", {}), extra, useful,
                            Entry("s-usb-only", "UsbOnly", {})};
  // Main keeps s-lnx-1 and s-usb-only in that order, QIX_EXT.xml goes to Extra and QIX_SOF_my.xml
  // to Useful; s-iso-only is dropped with one message.
  SortSelection(ctx, th, selection);
  ASSERT_EQ(th.lists.Main.size(), 2u);
  EXPECT_EQ(th.lists.Main[1].ID, "s-usb-only");
  ASSERT_EQ(th.lists.Extra.size(), 1u);
  ASSERT_EQ(th.lists.Useful.size(), 1u);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Error building ISO");
  EXPECT_EQ(ui.messages[0].text,
            "IsoOnly\r\nThis product is not compatible with the creation of a USB and will not be considered");

  // The header counts the whole selection, dropped entry included: three entries keep the default
  // QIX_LNX.xml source, giving Linux 3, and five in total.
  WriteReportHeader(ctx, "USB", selection);
  EXPECT_TRUE(ui.Reported("Starting to make VELMO USB"));
  EXPECT_TRUE(ui.Reported("Tot Linux ---> 3"));
  EXPECT_TRUE(ui.Reported("Tot VELMO ---> 5"));
}

}  // namespace
}  // namespace velmo
