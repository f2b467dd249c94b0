/*
 * Checks the state files kept in the configuration folder: iso_loaded.xml, which records each
 * entry's assigned image and the person's own name and help text, and the charger file of ticked
 * entries. Tests write through StoreAssignment, StoreNameAndHelp, AddToCharger and WriteSelection.
 * They read back either raw, with ReadKeyedDocument and the catalogue key, or through
 * MergeIsoLoaded and ReadCharger, as a restart would. They also pin what happens to missing, empty
 * and damaged files; a damaged file is moved to .bak before anything is written over it.
 */
#include "catalogue/state_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "catalogue/enciphered_file.h"
#include "catalogue_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The name, help and pattern are catalogue values, so each test can tell them apart from values
// merged back from iso_loaded.xml.
Software Entry(const std::string& id, const std::string& name = "Catalogue name") {
  Software s;
  s.ID = id;
  s.Name = name;
  s.TextHelp = "Catalogue help";
  s.NameISO = "expected-*.iso";
  s.SourceFile = "QIX_UTI.xml";
  return s;
}

class StateFilesTest : public ::testing::Test {
 protected:
  // Both paths point inside the fixture's configuration folder, where the functions under test
  // write.
  fs::path IsoLoaded() const { return home_.ctx.cfg() / "iso_loaded.xml"; }
  fs::path Charger() const { return home_.ctx.cfg() / "charger.xml"; }
  // The stored iso_loaded.xml in clear.
  pugi::xml_document Read(const fs::path& file) {
    pugi::xml_document doc;
    // A read failure fails the test, but doc is still returned, so later checks run against
    // whatever it holds.
    EXPECT_TRUE(ReadKeyedDocument(file, home_.ctx.catalogue_key, doc)) << file;
    return doc;
  }
  // Returns the folder with a trailing '/', the form the tests give IsoPath.
  std::string MakeImage(const fs::path& folder, const std::string& name) {
    WriteText(folder / name, "image");
    return folder.string() + "/";
  }
  // A fresh temporary home per test, carrying the context, the scripted UI and the daily log
  // checked below.
  CatalogueHome home_;
};

// An assignment is stored, then the person's name and help, then a second assignment of the same
// ID. The merge into a fresh entry must bring back all of them, with version 1.1.
TEST_F(StateFilesTest, AssignmentNameAndHelpSurviveARestart) {
  std::string folder = MakeImage(home_.dir.path() / "images", "tool-1.iso");
  Software entry = Entry("s-uti-1");
  entry.IsoFile = "tool-1.iso";
  entry.IsoPath = folder;
  entry.IsoVersion = "1.0";
  ASSERT_TRUE(StoreAssignment(home_.ctx, entry));
  entry.Name = "My own name";
  entry.TextHelp = "line one\nline two";
  ASSERT_TRUE(StoreNameAndHelp(home_.ctx, entry));
  // A second assignment replaces the first one's texts.
  entry.IsoVersion = "1.1";
  ASSERT_TRUE(StoreAssignment(home_.ctx, entry));

  pugi::xml_document doc = Read(IsoLoaded());
  pugi::xml_node root = doc.child("ISOs");
  // One element for the one ID: storing again updates the element in place rather than appending a
  // second.
  ASSERT_EQ(std::distance(root.children().begin(), root.children().end()), 1);
  pugi::xml_node element = root.child("software");
  EXPECT_STREQ(element.attribute("ID").value(), "s-uti-1");
  EXPECT_EQ(std::distance(element.children("version").begin(), element.children("version").end()), 1);

  // A fresh catalogue entry (as after a restart) gets the user's data back.
  Software merged = MergeIsoLoaded(home_.ctx, Entry("s-uti-1"));
  EXPECT_EQ(merged.ID, "s-uti-1");
  EXPECT_EQ(merged.Name, "My own name");
  EXPECT_EQ(merged.TextHelp, "line one\nline two");
  // NameISO takes the stored image name in place of the catalogue pattern expected-*.iso.
  EXPECT_EQ(merged.NameISO, "tool-1.iso");
  EXPECT_EQ(merged.IsoFile, "tool-1.iso");
  EXPECT_EQ(merged.IsoPath, folder);
  EXPECT_EQ(merged.IsoVersion, "1.1");
  EXPECT_TRUE(merged.HasImage());
}

// The three assignments cover an image still in place, one moved into the program's ISO folder,
// and one found nowhere.
TEST_F(StateFilesTest, MergeFindsMovedImagesAndDropsEmptyElements) {
  std::string here = MakeImage(home_.dir.path() / "images", "here.iso");
  std::string iso_folder = MakeImage(home_.ctx.program_folder / "ISO", "moved.iso");
  Software a = Entry("s-a"), b = Entry("s-b"), c = Entry("s-c");
  a.IsoFile = "here.iso", a.IsoPath = here, a.IsoVersion = "1";
  b.IsoFile = "moved.iso", b.IsoPath = "/no/such/folder/", b.IsoVersion = "2";
  c.IsoFile = "gone.iso", c.IsoPath = "/no/such/folder/", c.IsoVersion = "3";
  for (const Software* s : {&a, &b, &c}) ASSERT_TRUE(StoreAssignment(home_.ctx, *s));
  // Elements left with only a version: one for an entry of this list, one for another list.
  for (const char* id : {"s-d", "s-other"}) {
    Software only_version = Entry(id);
    only_version.IsoVersion = "9";
    ASSERT_TRUE(StoreAssignment(home_.ctx, only_version));
  }

  // s-other is not in this list, so its version-only element must survive the rewrite.
  SoftwareList list{Entry("s-a"), Entry("s-b"), Entry("s-c"), Entry("s-d")};
  list[2].TextHelp.clear();  // an entry the catalogue gives no help text
  // Merging a whole list edits its entries in place and writes iso_loaded.xml back.
  MergeIsoLoaded(home_.ctx, list);
  EXPECT_EQ(list[0].IsoPath, here);
  EXPECT_EQ(list[0].IsoVersion, "1");
  EXPECT_EQ(list[1].IsoPath, iso_folder);  // found in ProgramFolder/ISO/
  EXPECT_EQ(list[1].IsoFile, "moved.iso");
  EXPECT_EQ(list[1].IsoVersion, "2");
  EXPECT_TRUE(list[1].HasImage());
  EXPECT_EQ(list[2].NameISO, "gone.iso");  // name taken, image not found anywhere
  EXPECT_TRUE(list[2].IsoFile.empty());
  EXPECT_TRUE(list[2].IsoPath.empty());
  // An assignment alone keeps the catalogue's help text; where there is none, the name
  // stands for it.
  EXPECT_EQ(list[0].TextHelp, "Catalogue help");
  EXPECT_EQ(list[3].TextHelp, "Catalogue help");
  EXPECT_EQ(list[2].TextHelp, "Catalogue name");
  EXPECT_EQ(list[3].NameISO, "expected-*.iso");

  // The file was written back without the version-only element of this list.
  pugi::xml_document doc = Read(IsoLoaded());
  std::vector<std::string> ids;
  for (pugi::xml_node e : doc.child("ISOs").children("software")) ids.push_back(e.attribute("ID").value());
  // s-d is gone: a version-only element of an entry in the merged list is dropped, while s-other
  // keeps its place.
  EXPECT_EQ(ids, (std::vector<std::string>{"s-a", "s-b", "s-c", "s-other"}));
}

// With no iso_loaded.xml, the merge returns the catalogue values and creates no file.
TEST_F(StateFilesTest, MergeWithoutStateFileChangesNothing) {
  Software entry = Entry("s-1");
  Software merged = MergeIsoLoaded(home_.ctx, entry);
  EXPECT_EQ(merged.TextHelp, "Catalogue help");
  EXPECT_EQ(merged.Name, entry.Name);
  EXPECT_FALSE(fs::exists(IsoLoaded()));
}

// Removing an assignment drops the whole element of an entry without own texts. An entry renamed
// by the person keeps its element with the name and loses only nameIso, pathIso and version.
TEST_F(StateFilesTest, RemoveFromStateFileKeepsOwnNames) {
  std::string folder = MakeImage(home_.dir.path() / "images", "x.iso");
  Software named = Entry("s-named"), plain = Entry("s-plain");
  for (Software* s : {&named, &plain}) {
    s->IsoFile = "x.iso", s->IsoPath = folder, s->IsoVersion = "1";
    ASSERT_TRUE(StoreAssignment(home_.ctx, *s));
  }
  named.Name = "Renamed";
  ASSERT_TRUE(StoreNameAndHelp(home_.ctx, named));

  ASSERT_TRUE(RemoveFromStateFile(home_.ctx, IsoLoaded(), named));
  ASSERT_TRUE(RemoveFromStateFile(home_.ctx, IsoLoaded(), plain));
  pugi::xml_document doc = Read(IsoLoaded());
  pugi::xml_node root = doc.child("ISOs");
  EXPECT_FALSE(root.find_child_by_attribute("software", "ID", "s-plain"));
  pugi::xml_node kept = root.find_child_by_attribute("software", "ID", "s-named");
  ASSERT_TRUE(kept);
  EXPECT_STREQ(kept.child_value("name"), "Renamed");
  EXPECT_FALSE(kept.child("nameIso"));
  EXPECT_FALSE(kept.child("pathIso"));
  EXPECT_FALSE(kept.child("version"));

  // Removing from a file that does not exist succeeds and creates nothing.
  EXPECT_TRUE(RemoveFromStateFile(home_.ctx, home_.ctx.cfg() / "missing.xml", plain));
  EXPECT_FALSE(fs::exists(home_.ctx.cfg() / "missing.xml"));
}

// Items carry the ID, the catalogue file, the size and the persistence data; 4294967296 (2^32)
// checks that sizes above 32 bits are kept whole.
TEST_F(StateFilesTest, ChargerAddReadRemove) {
  Software a = Entry("s-a"), b = Entry("s-b");
  b.SourceFile = "QIX_LNX.xml";
  b.Persistence = "512";
  b.Overwrite = true;
  ASSERT_TRUE(AddToCharger(home_.ctx, Charger(), a, 1536));
  ASSERT_TRUE(AddToCharger(home_.ctx, Charger(), b, 4294967296LL));
  ASSERT_TRUE(AddToCharger(home_.ctx, Charger(), a, 99));  // already there: unchanged

  std::vector<ChargerItem> items = ReadCharger(home_.ctx, Charger());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].ID, "s-a");
  EXPECT_EQ(items[0].QIX_XML, "QIX_UTI.xml");
  EXPECT_EQ(items[0].size, 1536);
  // a has no Persistence text, so HasPersistence is false.
  EXPECT_FALSE(items[0].HasPersistence);
  EXPECT_EQ(items[1].QIX_XML, "QIX_LNX.xml");
  EXPECT_EQ(items[1].size, 4294967296LL);
  EXPECT_TRUE(items[1].HasPersistence);
  EXPECT_EQ(items[1].Persistence, "512");
  EXPECT_TRUE(items[1].Overwrite);

  // Unticking removes the element (it has no name or help text).
  ASSERT_TRUE(RemoveFromStateFile(home_.ctx, Charger(), a));
  items = ReadCharger(home_.ctx, Charger());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ID, "s-b");
  // A missing charger file reads as an empty list.
  EXPECT_TRUE(ReadCharger(home_.ctx, home_.ctx.cfg() / "none.xml").empty());
}

// WriteSelection replaces the plain text already in the file. ReadCharger reads the saved list
// back in order, with each entry's catalogue file and persistence.
TEST_F(StateFilesTest, SavedSelectionCanBeLoadedAgain) {
  fs::path saved = home_.dir.path() / "lists" / "selected.xml";
  WriteText(saved, "an older list");
  Software a = Entry("s-a"), b = Entry("s-b");
  b.SourceFile = "QIX_WIN.xml";
  b.Persistence = "1024";
  ASSERT_TRUE(WriteSelection(home_.ctx, saved, {a, b}));

  pugi::xml_document doc = Read(saved);
  // A saved list stores no size attribute on its elements.
  EXPECT_FALSE(doc.child("ISOs").child("software").attribute("size"));
  std::vector<ChargerItem> items = ReadCharger(home_.ctx, saved);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].ID, "s-a");
  EXPECT_EQ(items[0].QIX_XML, "QIX_UTI.xml");
  EXPECT_EQ(items[1].QIX_XML, "QIX_WIN.xml");
  EXPECT_EQ(items[1].Persistence, "1024");
  EXPECT_FALSE(items[1].Overwrite);
}

// Flips one hex digit of the stored line `line` (numbered from 1): the line no longer
// deciphers to text.
void DamageLine(const fs::path& file, size_t line) {
  std::string text = ReadText(file).value_or("");
  size_t at = 0;
  for (size_t n = 1; n < line; ++n) at = text.find('\n', at) + 1;
  // The sixth character is swapped between 'A' and 'B', so it changes whatever it held.
  text[at + 5] = text[at + 5] == 'A' ? 'B' : 'A';
  WriteText(file, text);
}

// A damaged state file is moved to ".bak" with a warning before anything is written
// over it; the assignment stored next starts a new file.
TEST_F(StateFilesTest, DamagedStateFilesAreKeptAsBakBeforeAnyWrite) {
  // Two assignments that share one image, plus one charger item, create both files before the
  // cases run.
  std::string folder = MakeImage(home_.dir.path() / "images", "one.iso");
  Software a = Entry("s-a"), b = Entry("s-b");
  a.IsoFile = b.IsoFile = "one.iso";
  a.IsoPath = b.IsoPath = folder;
  ASSERT_TRUE(StoreAssignment(home_.ctx, a));
  ASSERT_TRUE(StoreAssignment(home_.ctx, b));
  ASSERT_TRUE(AddToCharger(home_.ctx, Charger(), a, 5));

  // Each case pairs a file with one kind of read or write; every kind must move the damaged file
  // aside before doing anything else.
  struct Case {
    fs::path file;
    std::function<void()> touch;  // the first read or write after the damage
  } cases[] = {
      {IsoLoaded(), [&] { MergeIsoLoaded(home_.ctx, Entry("s-a")); }},
      {IsoLoaded(), [&] { ASSERT_TRUE(StoreAssignment(home_.ctx, a)); }},
      {IsoLoaded(), [&] { RemoveFromStateFile(home_.ctx, IsoLoaded(), a); }},
      {Charger(), [&] { EXPECT_TRUE(ReadCharger(home_.ctx, Charger()).empty()); }},
      {Charger(), [&] { ASSERT_TRUE(AddToCharger(home_.ctx, Charger(), b, 7)); }},
  };
  // The cases share the files: each ends by deleting its file, so the next case first recreates
  // it.
  for (auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    // Damage a line after the declaration (the third holds the first element).
    if (!fs::exists(c.file)) {
      ASSERT_TRUE(c.file == IsoLoaded() ? StoreAssignment(home_.ctx, a) : AddToCharger(home_.ctx, Charger(), a, 5));
    }
    DamageLine(c.file, 3);
    const std::string damaged = ReadText(c.file).value_or("");
    fs::path bak = c.file;
    bak += ".bak";
    // A .bak left by the previous case is removed, so the check below sees only this case's copy.
    fs::remove(bak);
    home_.ui.messages.clear();
    c.touch();
    // The .bak holds the damaged bytes exactly.
    EXPECT_EQ(ReadText(bak).value_or("<none>"), damaged);
    ASSERT_EQ(home_.ui.messages.size(), 1u);
    EXPECT_EQ(home_.ui.messages[0].text,
              "File " + c.file.filename().string() + " is damaged: it was kept as " + bak.filename().string());
    // The log line names the damaged line, 3, and the full .bak path; the message shows only file
    // names.
    EXPECT_NE(home_.DailyLog().find("is damaged at line 3: kept as " + bak.string()), std::string::npos);
    // What is there now (if anything) is a whole new file.
    if (fs::exists(c.file)) {
      pugi::xml_document doc;
      EXPECT_TRUE(ReadKeyedDocument(c.file, home_.ctx.catalogue_key, doc));
    }
    fs::remove(c.file);
  }
  // An empty file is simply none: no warning, no copy.
  WriteText(IsoLoaded(), "");
  home_.ui.messages.clear();
  fs::remove(home_.ctx.cfg() / "iso_loaded.xml.bak");
  // The empty file counts as absent: StoreAssignment shows no message and makes no .bak.
  ASSERT_TRUE(StoreAssignment(home_.ctx, a));
  EXPECT_TRUE(home_.ui.messages.empty());
  EXPECT_FALSE(fs::exists(home_.ctx.cfg() / "iso_loaded.xml.bak"));
}

}  // namespace
}  // namespace velmo
