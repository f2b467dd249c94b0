/*
 * Exercises how catalogue entries are selected for the target: the name-pattern matcher that ties
 * an image file to an entry, and the Selection object that assigns images, ticks and unticks
 * entries, and keeps its running size, its byte count, the per-page counts and the charger file in
 * step. Each fixture test builds a fresh temporary home with three one-entry lists (Linux,
 * utility, Windows). A scripted UI stands in for the person's replies through queued and standing
 * answers. Image files are written as runs of 'x', so each file's size in bytes is exact and the
 * totals can be checked to the byte.
 */
#include <gtest/gtest.h>

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/selection.h"
#include "catalogue/state_files.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Each row runs MatchesNamePattern once. The table pins these rules: '*' splits the pattern into
// pieces found in order, and only a first piece not led by '*' is anchored at the start and
// compared without case. The end of the name is not anchored.
TEST(NamePatternTest, Cases) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"ubuntu-*-desktop-amd64.iso", "ubuntu-24.04-desktop-amd64.iso", true},
      {"ubuntu-*-desktop-amd64.iso", "UBUNTU-24.04-desktop-amd64.iso", true},   // first piece ignores case
      {"ubuntu-*-desktop-amd64.iso", "ubuntu-24.04-DESKTOP-amd64.iso", false},  // later pieces keep it
      {"ubuntu-*-desktop-amd64.iso", "ubuntu-24.04-server-amd64.iso", false},
      {"memtest.iso", "memtest.iso.bak", true},  // nothing anchors the end
      {"memtest.iso", "xmemtest.iso", false},
      {"*rescue*.iso", "kav_RESCUE_rescue2.iso", true},  // leading "*": no case folding, no anchor
      {"*rescue*.iso", "RESCUE.iso", false},
      {"", "anything", true},
      {"*", "anything", true},
      {"a*b*c", "a-c-b-c", true},  // pieces in order after the previous match
      {"a*c*b", "a-b-c", false},
  };
  // The streamed pattern and name tell which row failed, since the loop carries no trace of its
  // own.
  for (const auto& c : cases) EXPECT_EQ(MatchesNamePattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// Members are built in declaration order: ctx takes home's path and ui, so both must stay declared
// before it, and images is derived from home.
struct SelectionTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
  CatalogueLists lists;
  fs::path images = home.path() / "ISO";

  void SetUp() override {
    // The images here are small stand-ins, not images 7-Zip reads: the person says Yes.
    ui.standing_answers = {{"as a disc or disk image", true}};
    fs::create_directories(ctx.cfg());
    fs::create_directories(images);
    ctx.iso_folder = images;
    // The key comes from the default pass phrase and constant, so the charger file written here
    // reads back through ReadCharger with the same ctx.
    ctx.catalogue_key = DeriveKey(kDefaultPassPhrase, kDefaultKeyConstant);
    // One entry per page; each pattern decides which image names AssignImage and DropFiles take
    // without asking.
    lists.linux.push_back(Entry("lnx-1", "Live One", "live-*.iso", kLinuxCatalogue));
    lists.utility.push_back(Entry("uti-1", "Memtest", "memtest.iso", kUtilityCatalogue));
    lists.windows.push_back(Entry("win-1", "Windows Ten", "Win10*.iso", kWindowsCatalogue));
  }

  // Sets only the fields the selection reads: NameISO is the pattern an image name is checked
  // against, and SourceFile names the catalogue page.
  static Software Entry(const std::string& id, const std::string& name, const std::string& pattern,
                        const std::string& source) {
    Software s;
    s.ID = id;
    s.Name = name;
    s.NameISO = pattern;
    s.SourceFile = source;
    s.Version = "1.0";
    return s;
  }

  // The file holds exactly bytes characters, so its size equals bytes; the full path is returned
  // as AssignImage takes it.
  std::string MakeImage(const std::string& name, size_t bytes) {
    WriteText(images / name, std::string(bytes, 'x'));
    return (images / name).string();
  }
};

// A Windows entry with no image cannot be ticked: Check returns NoImage, leaves the list and the
// size as they were, and shows exactly one message naming the entry.
TEST_F(SelectionTest, TickWithoutImageIsRefusedWithTheMessage) {
  Selection selection(ctx, lists);
  auto base = selection.SelectionSize;
  EXPECT_EQ(selection.Check(lists.windows[0]), Selection::Tick::NoImage);
  EXPECT_TRUE(selection.SelectedList.empty());
  EXPECT_EQ(selection.SelectionSize, base);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Windows Ten --> ISO ISO NOT ASSIGNED\r\nPlease select or download your ISO\r\n\r\n"
            "Microsoft software aren't redistributable");
}

TEST_F(SelectionTest, TickAndUntickKeepTotalsAndChargerTogether) {
  Selection selection(ctx, lists);
  const auto base = selection.SelectionSize;
  // A fresh selection already counts a fixed base of 14,696,448 bytes before any tick; every later
  // total is checked against it.
  EXPECT_EQ(base, 14'696'448);
  ASSERT_TRUE(selection.AssignImage(lists.linux[0], MakeImage("live-1.0.iso", 3000)));
  ASSERT_TRUE(selection.AssignImage(lists.utility[0], MakeImage("memtest.iso", 500)));
  lists.utility[0].Installed = true;  // already on the target: needs no room there

  EXPECT_EQ(selection.Check(lists.linux[0]), Selection::Tick::Selected);
  EXPECT_EQ(selection.Check(lists.utility[0]), Selection::Tick::Selected);
  // SelectionSize counts both images (3000 + 500), while SelectedBytes counts only the 3000 of the
  // entry not marked Installed.
  EXPECT_EQ(selection.SelectionSize, base + 3500);
  EXPECT_EQ(selection.SelectedBytes, 3000);
  // One tick each lands in slots 1 and 2 of the six-slot per-page count.
  EXPECT_EQ(selection.CountsByPage(), (std::vector<int>{0, 1, 1, 0, 0, 0}));
  // Both ticks are written to the charger in tick order, each with its image size in bytes.
  auto charger = ReadCharger(ctx, ctx.cfg() / kChargerFile);
  ASSERT_EQ(charger.size(), 2u);
  EXPECT_EQ(charger[0].ID, "lnx-1");
  EXPECT_EQ(charger[0].size, 3000);

  // The image vanishes after the tick: the untick still takes away what was added.
  fs::remove(images / "live-1.0.iso");
  selection.Uncheck(lists.linux[0]);
  // The untick takes away the 3000 recorded at tick time rather than reading the file again, so
  // the total returns to base + 500.
  EXPECT_EQ(selection.SelectionSize, base + 500);
  EXPECT_EQ(selection.SelectedBytes, 0);
  ASSERT_EQ(ReadCharger(ctx, ctx.cfg() / kChargerFile).size(), 1u);

  // DeselectAll brings the total back to the base and deletes the charger file instead of leaving
  // it empty.
  selection.DeselectAll();
  EXPECT_EQ(selection.SelectionSize, base);
  EXPECT_FALSE(fs::exists(ctx.cfg() / kChargerFile));
}

// SpaceColour is Default before any tick and free-space probe. With a 1000-byte image ticked, 1000
// free bytes give Green and 999 give Red, so exactly enough room still counts as enough.
TEST_F(SelectionTest, SpaceColourFollowsTheTargetsFreeSpace) {
  Selection selection(ctx, lists);
  EXPECT_EQ(selection.SpaceColour(), Selection::Colour::Default);
  selection.AssignImage(lists.linux[0], MakeImage("live-2.iso", 1000));
  selection.Check(lists.linux[0]);
  std::int64_t free = 1000;
  // The probe reads free by reference, so each later change to free changes the next colour.
  selection.target_free_space = [&] { return std::optional<std::int64_t>(free); };
  EXPECT_EQ(selection.SpaceColour(), Selection::Colour::Green);
  free = 999;
  EXPECT_EQ(selection.SpaceColour(), Selection::Colour::Red);
}

// An image whose name does not match the entry's pattern is confirmed first. A No leaves IsoFile
// empty; a Yes records both the catalogue name and the chosen one in ISO-Name.ini.
TEST_F(SelectionTest, AssignmentAsksOnAForeignNameAndKeepsIsoNameIni) {
  Selection selection(ctx, lists);
  auto& memtest = lists.utility[0];
  std::string other = MakeImage("mt86plus.iso", 10);
  ui.answers = {false};
  EXPECT_FALSE(selection.AssignImage(memtest, other));
  EXPECT_TRUE(memtest.IsoFile.empty());
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].text, "Are you sure you want to choose mt86plus.iso ?");

  ui.answers = {true};
  EXPECT_TRUE(selection.AssignImage(memtest, other));
  auto ini = ReadText(ctx.cfg() / "ISO-Name.ini").value_or("");
  EXPECT_NE(ini.find("Default = memtest.iso"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Select = mt86plus.iso"), std::string::npos) << ini;

  // Back to the catalogue's own name: the section goes.
  EXPECT_TRUE(selection.AssignImage(memtest, MakeImage("memtest.iso", 10)));
  // Assigning a name that matches the pattern again removes the [uti-1] section from ISO-Name.ini.
  EXPECT_EQ(ReadText(ctx.cfg() / "ISO-Name.ini").value_or("").find("[uti-1]"), std::string::npos);
}

// Dropped files are matched to entries by name pattern. LIVE-3.iso fits live-*.iso because the
// first piece ignores case, the .ISO extension is refused with a message, and a name matching no
// entry is passed over without a message.
TEST_F(SelectionTest, DroppedFilesFindTheirEntry) {
  Selection selection(ctx, lists);
  std::string live = MakeImage("LIVE-3.iso", 10);
  std::string upper = MakeImage("live-3.ISO", 10);
  // Confirms the one question asked before the dropped image is assigned to Live One.
  ui.default_answer = true;
  selection.DropFiles({upper, live, (images / "unknown.iso").string()});
  ASSERT_EQ(ui.messages.size(), 1u);  // the upper-case extension is refused; unknown.iso is ignored
  EXPECT_EQ(ui.messages[0].text, "Incorrect file format: " + upper);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].text, "Do you want add ISO of Live One ?");
  EXPECT_EQ(lists.linux[0].ImagePath(), live);
}

// SaveList writes the ticked entries and remembers the list's folder under File/ListFolder.
// LoadList on a second selection ticks only entries whose image is present.
TEST_F(SelectionTest, SavedListLoadsOnlyEntriesWithImages) {
  Selection selection(ctx, lists);
  selection.AssignImage(lists.linux[0], MakeImage("live-4.iso", 100));
  selection.AssignImage(lists.utility[0], MakeImage("memtest.iso", 50));
  selection.Check(lists.linux[0]);
  selection.Check(lists.utility[0]);
  fs::path saved = home.path() / "lists" / "selected.xml";
  ASSERT_TRUE(selection.SaveList(saved));
  EXPECT_EQ(ctx.settings.ReadString("File", "ListFolder"), saved.parent_path().string());

  fs::remove(images / "live-4.iso");  // another machine, without this image
  Selection other(ctx, lists);
  other.LoadList(saved);
  ASSERT_EQ(other.SelectedList.size(), 1u);
  EXPECT_EQ(other.SelectedList[0].ID, "uti-1");
  // Only uti-1 returns, so the total is the base plus its 50 bytes, and the charger holds that
  // single item.
  EXPECT_EQ(other.SelectionSize, other.BaseSize() + 50);
  EXPECT_EQ(ReadCharger(ctx, ctx.cfg() / kChargerFile).size(), 1u);
}

// With Quillon disabled in the settings, only one Windows installer entry may be ticked. A second
// is Refused with a message until the first is unticked.
TEST_F(SelectionTest, SecondWindowsInstallerRefusedWithoutQuillon) {
  lists.windows.push_back(Entry("win-2", "Windows Eleven", "Win11*.iso", kWindowsCatalogue));
  // Both entries take the installer derivate, which places both under the one-installer rule.
  for (auto& w : lists.windows) w.Derivata = "Windows_installer_DER";
  ctx.settings.WriteBool("USB", "DisableQuillon", true);
  Selection selection(ctx, lists);
  ui.default_answer = true;
  selection.AssignImage(lists.windows[0], MakeImage("Win10_22H2.iso", 10));
  selection.AssignImage(lists.windows[1], MakeImage("Win11_23H2.iso", 10));
  EXPECT_EQ(selection.WinVerifyCheck(lists.windows[0], true), Selection::Tick::Selected);
  EXPECT_EQ(selection.WinVerifyCheck(lists.windows[1], true), Selection::Tick::Refused);
  EXPECT_TRUE(ui.Showed("Only one ISO of Windows Installer/PE without Quillon"));
  selection.Uncheck(lists.windows[0]);
  EXPECT_EQ(selection.WinVerifyCheck(lists.windows[1], true), Selection::Tick::Selected);
}

}  // namespace
}  // namespace velmo
