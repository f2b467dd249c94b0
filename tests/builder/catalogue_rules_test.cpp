// The rule scripts of the default catalogue (data/catalogue), read the way the program
// reads them: every derivate an entry names exists, every command is one the interpreter
// runs or a value the menus and the inventory read, every file a menu line boots is put
// on the medium by the entry's own rules, and no two entries write into the same folder
// unless they share it on purpose.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <set>

#include "builder/iso/iso_image.h"
#include "builder/rules/menu_rule_commands.h"
#include "builder/rules/rule_interpreter.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_fixture.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/catalogue_table.h"
#include "catalogue/cipher.h"
#include "support/boot_families.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue";

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Replace(std::string text, const std::string& find, const std::string& with) {
  for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + with.size()))
    text.replace(at, find.size(), with);
  return text;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    if (c == sep) {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

// A path as the menus write it, compared the way FAT and ISO 9660 (Joliet) do.
std::string Norm(std::string path) {
  path = Lower(Replace(path, "\\", "/"));
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  return path;
}

struct Entry {
  Software s;
  std::string file;         // catalogue file
  std::vector<Rule> rules;  // template rules with the entry's values in place, then its own
};

class CatalogueRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {kDerivatesFile, kAntivirusCatalogue, kUtilityCatalogue, kLinuxCatalogue, kWindowsCatalogue}) {
      TransformResult result = EncipherCatalogueFile(kSources / name, home_.ctx.cfg() / name, home_.ctx.catalogue_key);
      ASSERT_TRUE(result.ok) << name << ": " << result.error;
    }
    CatalogueRead der = ReadDerivates(home_.ctx);
    ASSERT_EQ(der.status, CatalogueStatus::kRead);
    derivates_ = der.entries;
    for (const char* file : {kAntivirusCatalogue, kUtilityCatalogue, kLinuxCatalogue, kWindowsCatalogue}) {
      CatalogueRead read = ReadCatalogue(home_.ctx, file, derivates_);
      ASSERT_EQ(read.status, CatalogueStatus::kRead) << file;
      for (const Software& s : read.entries) entries_.push_back(Expand(s, file));
    }
  }

  // The rules as a USB build runs them: the template's with the entry's values in place.
  Entry Expand(const Software& s, const std::string& file) {
    Entry e{s, file, {}};
    std::vector<std::string> dirs = Split(s.DirEstrazione, '|');
    const std::string folder = dirs.size() > 1 ? dirs[1] : s.DirEstrazione;
    for (const Software& d : derivates_) {
      if (!s.IsDerivate || d.Name != s.Derivata) continue;
      for (Rule r : d.Rules) {
        r.Value = Replace(r.Value, "DirEstrazione", folder);
        if (file == kWindowsCatalogue) {
          r.Value = Replace(r.Value, "NomeSoftware", s.NomeSoftware);
          r.Value = Replace(r.Value, "NomeBCD", s.NomeBCD);
          r.Value = Replace(r.Value, "NomeWim", s.NomeWim);
          r.Value = Replace(r.Value, "ID-ISO-Windows.cfg", s.ID + ".cfg");
        }
        e.rules.push_back(r);
      }
    }
    e.rules.insert(e.rules.end(), s.Rules.begin(), s.Rules.end());
    return e;
  }

  CatalogueHome home_;
  SoftwareList derivates_;
  std::vector<Entry> entries_;
};

TEST_F(CatalogueRulesTest, AboutSixtyEntriesAcrossTheBootFamilies) {
  EXPECT_GE(entries_.size(), 55u);
  std::map<std::string, int> families;
  for (const Entry& e : entries_) ++families[BootFamily(e.s, derivates_)];
  for (const char* family :
       {"casper", "live-boot", "dracut", "archiso", "anaconda", "antiX", "porteus", "slackware live", "puppy",
        "tinycore", "alpine", "memtest86+", "memdisk", "Windows installer", "Windows PE"})
    EXPECT_GT(families[family], 0) << family;
}

TEST_F(CatalogueRulesTest, EveryDerivateNamedExistsAndEveryCommandIsKnown) {
  RuleCommandTable table;
  RegisterBasicRuleCommands(table);
  RegisterIsoRuleCommands(table);
  RegisterMenuRuleCommands(table);
  std::set<std::string> known;
  for (const std::string& name : table.Names()) known.insert(name);
  // Values read by the menus, the inventory and the entry itself, and the Windows and
  // persistence commands the interpreter hands to their own modules.
  for (const char* name :
       {"PathMenuUSB", "PathMenuISO", "PathMenuEFI", "CreaMenuGRUB2", "Uninstall", "DirEstrazione", "NomeSoftware",
        "NomeBCD", "NomeWim", "NomeMenuPE", "CreaPersistenza", "PreparaMiniISO", "DirMovei386"})
    known.insert(name);
  // The interpreter itself refuses nothing: a misspelt command would silently do nothing.
  ASSERT_TRUE(known.count("Extract") && known.count("MenuEuristico") && known.count("TestoDaSost"));

  pugi::xml_document plain;
  for (const char* file : {kAntivirusCatalogue, kUtilityCatalogue, kLinuxCatalogue, kWindowsCatalogue}) {
    ASSERT_TRUE(plain.load_file((kSources / file).c_str()));
    for (auto node : plain.select_nodes("/catalogue/software[@derivata]")) {
      std::string name = node.node().attribute("derivata").value();
      EXPECT_TRUE(std::any_of(derivates_.begin(), derivates_.end(), [&](const Software& d) { return d.Name == name; }))
          << node.node().attribute("ID").value() << " names the missing derivate " << name;
    }
  }
  for (const Software& d : derivates_)
    for (const Rule& r : d.Rules) EXPECT_TRUE(known.count(r.Name)) << d.Name << ": unknown command " << r.Name;
  for (const Entry& e : entries_)
    for (const Rule& r : e.s.Rules) EXPECT_TRUE(known.count(r.Name)) << e.s.ID << ": unknown command " << r.Name;
}

TEST_F(CatalogueRulesTest, AnEntryRepeatsNothingItsDerivateSays) {
  for (const Entry& e : entries_) {
    if (!e.s.IsDerivate) continue;
    for (const Rule& own : e.s.Rules) {
      for (const Software& d : derivates_) {
        if (d.Name != e.s.Derivata) continue;
        for (const Rule& r : d.Rules) EXPECT_FALSE(r.Name == own.Name) << e.s.ID << " repeats " << own.Name;
      }
    }
  }
}

TEST_F(CatalogueRulesTest, EveryBootedFileIsPutOnTheMediumByTheEntrysRules) {
  // What the tools archive puts on every medium.
  const std::set<std::string> from_tools = {"memdisk", "vesamenu.c32"};
  for (const Entry& e : entries_) {
    std::vector<std::string> produced;
    for (const Rule& r : e.rules) {
      std::vector<std::string> f = Split(Replace(r.Value, "\\", "/"), '|');
      if (r.Name == "Extract" && f.size() >= 2) {
        for (std::string pattern : Split(f[1], ' ')) {
          pattern = pattern.substr(0, pattern.find('*'));
          produced.push_back(Norm(f.size() == 3 ? f[2] + "/" + pattern : pattern));
        }
      } else if ((r.Name == "CopyImage" || r.Name == "MenuGrub2ToSyslinux" || r.Name == "MenuEuristico") &&
                 !f.empty()) {
        produced.push_back(Norm(r.Name == "CopyImage" ? f[0] : f.at(1)));
      } else if (r.Name == "PreparaMiniISO" && !f.empty()) {
        // The small boot image, and the image's own GRUB2 file for UEFI.
        produced.push_back(Norm("boot/" + f[0] + ".iso"));
        produced.push_back(Norm("boot/grub/" + e.s.ID + ".cfg"));
      }
    }
    int booted = 0;
    for (const Rule& r : e.rules) {
      if (r.Name != "PathMenuUSB" && r.Name != "PathMenuISO" && r.Name != "PathMenuEFI") continue;
      for (const std::string& path : BootedPaths(r.Name, r.Value)) {
        ++booted;
        std::string p = Norm(path);
        bool ok =
            from_tools.count(p) > 0 || std::any_of(produced.begin(), produced.end(), [&](const std::string& made) {
              // A pattern cut at its "*" ("casper*") matches every name it begins.
              return !made.empty() && p.rfind(made, 0) == 0;
            });
        EXPECT_TRUE(ok) << e.s.ID << " " << r.Name << " boots " << path << ", which no rule of the entry puts there";
      }
    }
    EXPECT_GT(booted, 0) << e.s.ID << " boots nothing";
  }
}

TEST_F(CatalogueRulesTest, NoTwoEntriesWriteIntoTheSameFolderUnlessOnPurpose) {
  // casper's .disk folder holds the same kind of files for every casper system.
  const std::set<std::string> shared = {".disk"};
  std::map<std::string, std::vector<std::string>> writers;
  for (const Entry& e : entries_) {
    std::set<std::string> places;
    std::vector<std::string> dirs = Split(e.s.DirEstrazione, '|');
    for (const std::string& d : dirs) places.insert(Norm(d));
    for (const Rule& r : e.rules) {
      std::vector<std::string> f = Split(Replace(r.Value, "\\", "/"), '|');
      if (r.Name == "Extract" && f.size() == 2)
        for (const std::string& pattern : Split(f[1], ' ')) places.insert(Norm(pattern));
    }
    for (const std::string& p : places) writers[p].push_back(e.s.ID);
  }
  for (const auto& [place, ids] : writers) {
    if (shared.count(place)) continue;
    EXPECT_EQ(ids.size(), 1u) << place << " is written by " << ::testing::PrintToString(ids);
  }
}

TEST_F(CatalogueRulesTest, TheTableListsEveryEntryOnce) {
  std::vector<CatalogueTableRow> rows;
  for (const char* file : {kAntivirusCatalogue, kUtilityCatalogue, kLinuxCatalogue, kWindowsCatalogue}) {
    SoftwareList list;
    for (const Entry& e : entries_)
      if (e.file == file) list.push_back(e.s);
    auto part = CatalogueRows(list, file, derivates_);
    rows.insert(rows.end(), part.begin(), part.end());
  }
  std::string page = CatalogueTableMarkdown(rows, "2026-12-01 10.00");
  for (const Entry& e : entries_) {
    std::string line = "| " + Replace(e.s.Name, "|", "\\|") + " | " + BootFamily(e.s, derivates_) + " |";
    EXPECT_NE(page.find(line), std::string::npos) << line;
  }
  // Rows follow their derivate and own rules: a stick-only entry has no ISO line.
  auto row =
      std::find_if(rows.begin(), rows.end(), [](const CatalogueTableRow& r) { return r.id == "s-lnx-ARC-2025-01"; });
  ASSERT_NE(row, rows.end());
  EXPECT_TRUE(row->bios_stick && row->uefi && !row->bios_iso && !row->whole_image);
  row = std::find_if(rows.begin(), rows.end(), [](const CatalogueTableRow& r) { return r.id == "s-lnx-ALM-0900-01"; });
  ASSERT_NE(row, rows.end());
  EXPECT_TRUE(row->whole_image);
  EXPECT_EQ(row->family, "anaconda");
}

TEST_F(CatalogueRulesTest, EveryScriptTheMatrixProvesExistsAndItsEntriesSaySo) {
  // A misspelt name would prove nothing without a word.
  for (const MatrixProof& p : MatrixProofs()) {
    bool derivate =
        std::any_of(derivates_.begin(), derivates_.end(), [&](const Software& d) { return d.Name == p.script; });
    // An entry's ID names a script of its own, or menu lines of its own on top of its derivate's.
    bool own = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.s.ID == p.script &&
             (!e.s.IsDerivate || std::any_of(e.s.Rules.begin(), e.s.Rules.end(),
                                             [](const Rule& r) { return r.Name.rfind("PathMenu", 0) == 0; }));
    });
    EXPECT_TRUE(derivate || own) << p.script << " is neither a derivate nor an entry with a script of its own";
  }
  std::vector<CatalogueTableRow> rows;
  for (const char* file : {kUtilityCatalogue}) {
    SoftwareList list;
    for (const Entry& e : entries_)
      if (e.file == file) list.push_back(e.s);
    rows = CatalogueRows(list, file, derivates_);
  }
  struct Case {
    const char* id;
    const char* proven;
  };
  // memtest86+ and ShredOS have scripts of their own; Super GRUB2 Disk adds a UEFI line
  // to the memdisk script it shares with netboot.xyz, which keeps what that script proves;
  // the GRUB rescue image's own script is not booted by the matrix.
  for (const Case& c : {Case{"s-uti-MEM-0610-01", "stick BIOS, stick UEFI, ISO BIOS"},
                        Case{"s-uti-SG2-0206-01", "stick BIOS, stick UEFI, ISO BIOS"},
                        Case{"s-uti-SHR-0038-01", "stick BIOS, stick UEFI, ISO BIOS"},
                        Case{"s-uti-NXY-0200-01", "stick BIOS, ISO BIOS"}, Case{"s-uti-GRB-0206-01", ""}}) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const CatalogueTableRow& r) { return r.id == c.id; });
    ASSERT_NE(row, rows.end()) << c.id;
    EXPECT_EQ(row->proven, c.proven) << c.id;
  }
}

}  // namespace
}  // namespace velmo
