// Needs installed programs: 7z xorriso mtools busybox cpio
// The boot families' rule scripts against their fixture images (tests/fixtures/
// make-family-isos), without a boot: each family's fixture is installed through its real
// catalogue entry on one stick image and, where the entry has an ISO line, in one ISO
// image; then every file that a PathMenuUSB, PathMenuEFI or PathMenuISO line of the
// entry's script boots (kernel, initrds, chained menu file) is on the medium, and so is
// every file those chained menu files boot in turn.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <set>

#include "platform/process.h"
#include "support/boot_families.h"
#include "support/live_fixture.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kPartitionStart = 2048 * 512;
const fs::path kSources = fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue";

ProcessResult Tool(const std::vector<std::string>& argv) {
  ProcessOptions o;
  o.mode = LaunchMode::ReadMerged;
  o.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  o.timeout_ms = 120000;
  return RunProcess(argv, o);
}

std::string Replace(std::string text, const std::string& find, const std::string& with) {
  for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + with.size()))
    text.replace(at, find.size(), with);
  return text;
}

struct MenuRule {
  std::string name, value;
};

// The rules a build runs for entry `id`: its derivate's with the entry's folder in place
// of "DirEstrazione", then its own.
std::vector<MenuRule> ScriptOf(const pugi::xml_document& entries, const pugi::xml_document& derivates,
                               const std::string& id) {
  pugi::xml_node entry = entries.select_node(("/catalogue/software[@ID='" + id + "']").c_str()).node();
  std::string folder = entry.select_node("regole/regola[@name='DirEstrazione']").node().text().get();
  folder = folder.substr(folder.find('|') + 1);
  std::vector<MenuRule> rules;
  std::string derivate = entry.attribute("derivata").value();
  if (!derivate.empty()) {
    pugi::xml_node d = derivates.select_node(("/derivates/derivata[@name='" + derivate + "']").c_str()).node();
    for (pugi::xml_node r : d.child("regole").children("regola"))
      rules.push_back({r.attribute("name").value(), Replace(r.text().get(), "DirEstrazione", folder)});
  }
  for (pugi::xml_node r : entry.child("regole").children("regola"))
    rules.push_back({r.attribute("name").value(), r.text().get()});
  return rules;
}

bool HasRule(const std::vector<MenuRule>& rules, const std::string& name) {
  for (const MenuRule& r : rules)
    if (r.name == name) return true;
  return false;
}

class FamilyFixturePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    images_ = FamilyFixtureFolder(&error);
    if (images_.empty()) GTEST_SKIP() << error;
    CopyBuiltProgramFolder(home());
    ASSERT_TRUE(entries_.load_file((kSources / "QIX_LNX.xml").c_str()));
    ASSERT_TRUE(derivates_.load_file((kSources / "QIX_DER.xml").c_str()));
  }

  fs::path home() const { return dir_.path() / "home"; }
  ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), "--yes");
    return RunVelmoCli(home(), std::move(args), LaunchMode::ReadMerged);
  }

  TempDir dir_;
  fs::path images_;
  pugi::xml_document entries_, derivates_;
};

TEST_F(FamilyFixturePathsTest, EveryMenuLineOfEveryFamilyBootsFilesTheBuildPutOnTheMedium) {
  ASSERT_TRUE(Cli({"efi", "on"}).ok());
  ASSERT_TRUE(Cli({"deselect", "--all"}).ok());
  for (const BootFamilyFixture& f : kBootFamilies) {
    ProcessResult assigned = Cli({"assign", f.id, (images_ / f.image).string()});
    ASSERT_TRUE(assigned.ok()) << assigned.output;
    ASSERT_TRUE(Cli({"select", f.id}).ok());
  }
  fs::path stick = dir_.path() / "stick.img";
  ProcessResult built = Cli({"build-usb", "--image", stick.string(), "--size", "320M"});
  ASSERT_TRUE(built.ok()) << built.output;
  const std::string drive = stick.string() + "@@" + std::to_string(kPartitionStart);

  ASSERT_TRUE(Cli({"deselect", "--all"}).ok());
  for (const BootFamilyFixture& f : kBootFamilies) {
    if (f.in_iso) {
      ASSERT_TRUE(Cli({"select", f.id}).ok());
    }
  }
  fs::path iso = dir_.path() / "velmo.iso";
  ProcessResult iso_built = Cli({"build-iso", "--output", iso.string()});
  ASSERT_TRUE(iso_built.ok()) << iso_built.output;
  ProcessResult listing = Tool({"7z", "l", "-ba", "-slt", iso.string()});
  ASSERT_TRUE(listing.ok()) << listing.output;
  std::set<std::string> in_iso;
  for (size_t at = listing.output.find("Path = "); at != std::string::npos; at = listing.output.find("Path = ", at + 1))
    in_iso.insert(listing.output.substr(at + 7, listing.output.find('\n', at) - at - 7));

  // Whether `path` is on the stick (false) or in the ISO image (true); its text when asked.
  auto present = [&](bool on_iso, const std::string& path) {
    if (on_iso) return in_iso.count(path.substr(1)) > 0;
    return Tool({"mdir", "-b", "-i", drive, "::" + path}).ok();
  };
  auto text = [&](bool on_iso, const std::string& path) {
    if (on_iso) return Tool({"7z", "e", "-so", iso.string(), path.substr(1)}).output;
    return Tool({"mtype", "-i", drive, "::" + path}).output;
  };

  for (const BootFamilyFixture& f : kBootFamilies) {
    std::vector<MenuRule> rules = ScriptOf(entries_, derivates_, f.id);
    ASSERT_FALSE(rules.empty()) << f.id;
    // The flags the boot matrix goes by are the entry's own lines.
    EXPECT_EQ(HasRule(rules, "PathMenuEFI"), f.uefi) << f.id;
    EXPECT_EQ(HasRule(rules, "PathMenuISO"), f.in_iso) << f.id;
    int booted = 0;
    for (const MenuRule& r : rules) {
      if (r.name != "PathMenuUSB" && r.name != "PathMenuEFI" && r.name != "PathMenuISO") continue;
      const bool on_iso = r.name == "PathMenuISO";
      std::vector<std::string> paths = BootedPaths(r.name, r.value);
      EXPECT_FALSE(paths.empty()) << f.id << " " << r.name << " boots nothing: " << r.value;
      std::set<std::string> seen;
      while (!paths.empty()) {
        std::string path = paths.back();
        paths.pop_back();
        if (!seen.insert(path).second || path == "/vesamenu.c32") continue;
        ++booted;
        if (!present(on_iso, path)) {
          ADD_FAILURE() << f.family << " (" << f.id << ") " << r.name << " boots " << path << ", which is not "
                        << (on_iso ? "in the ISO image" : "on the stick");
          continue;
        }
        // A menu file converted from the image's own: what it boots must be there too.
        // (The way back to the program's own menus is not the entry's to check.)
        const bool own_menu = path.rfind("/boot/grub/", 0) == 0 || path.rfind("/VELMO/", 0) == 0;
        if (!own_menu && path.size() > 4 && path.substr(path.size() - 4) == ".cfg") {
          std::vector<std::string> inner = MenuFilePaths(text(on_iso, path));
          EXPECT_FALSE(inner.empty()) << f.id << ": " << path << " boots nothing";
          paths.insert(paths.end(), inner.begin(), inner.end());
        }
      }
    }
    EXPECT_GE(booted, 2) << f.id << ": no kernel and initrd";
  }
}

}  // namespace
}  // namespace velmo
