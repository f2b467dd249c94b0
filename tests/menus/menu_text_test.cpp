// The text and path helpers the menu writers rely on.

#include <gtest/gtest.h>

#include "menus/menu_text.h"
#include "support/temp_dir.h"

namespace velmo::menus {
namespace {

namespace fs = std::filesystem;

TEST(MenuTextTest, MenuLinesSplitAtBarsOnlyKeepingQuotes) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  } cases[] = {
      {"Hiren's 'Boot'|kernel /a|  append \"x y\"", {"Hiren's 'Boot'", "kernel /a", "append \"x y\""}},
      {"a||b| ", {"a", "b"}},
      {"", {}},
      {"single", {"single"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitList(c.text, '|'), c.fields) << c.text;
  EXPECT_EQ(SplitList("one; two;;three", ';'), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(MenuTextTest, PathsResolveIgnoringCaseAndNeverLeaveTheBase) {
  TempDir dir;
  WriteText(dir.path() / "base" / "EFI" / "Boot" / "grub.cfg", "x");
  fs::path base = dir.path() / "base";
  EXPECT_EQ(ResolveUnder(base, "efi\\boot\\GRUB.CFG"), base / "EFI" / "Boot" / "grub.cfg");
  EXPECT_EQ(ResolveUnder(base, "/efi//boot/new.cfg"), base / "EFI" / "Boot" / "new.cfg");
  EXPECT_TRUE(FileExistsUnder(base, "EFI/BOOT/grub.cfg"));
  EXPECT_FALSE(FileExistsUnder(base, "EFI/BOOT"));
  for (const char* outside : {"..\\secret", "efi/../../secret", "C:\\Windows"})
    EXPECT_FALSE(ResolveUnder(base, outside).has_value()) << outside;
  fs::create_directory_symlink(dir.path(), base / "link");
  EXPECT_FALSE(ResolveUnder(base, "link/other.cfg").has_value());
}

TEST(MenuTextTest, GrubWordsCannotBeEndedOrExpanded) {
  EXPECT_EQ(GrubQuoted("Say \"hi\" to $HOME \\o/"), "Say \\\"hi\\\" to \\$HOME \\\\o/");
}

}  // namespace
}  // namespace velmo::menus
