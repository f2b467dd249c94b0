/*
 * Checks how rule paths, written with backslashes or slashes in any letter case, are mapped onto a
 * real folder tree under a base directory. A fixture builds a small tree in a temporary directory,
 * and each test calls ResolveRulePath, FileExistsUnder or the name-splitting helpers against it.
 * Existing folders should match regardless of case, an exact spelling should win, new components
 * should keep their spelling, and anything that escapes the base should give no value.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/rule_path.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

class RulePathTest : public ::testing::Test {
 protected:
  // Runs before every test body, so each test starts from the same tree: isolinux/isolinux.cfg as
  // a file and Boot/grub, with a capital B, as an empty folder that the case-insensitive cases
  // depend on.
  RulePathTest() {
    fs::create_directories(base / "isolinux");
    WriteText(base / "isolinux" / "isolinux.cfg", "x");
    fs::create_directories(base / "Boot" / "grub");
  }
  // dir must stay above base, because members are initialized in declaration order and base is
  // computed from dir.path().
  TempDir dir;
  fs::path base = dir.path() / "base";
};

TEST_F(RulePathTest, ExistingPartsAreFoundIgnoringCaseNewOnesKeepTheirSpelling) {
  // Worked example: "\\boot\\GRUB\\New\\grub.cfg" drops its leading separator and matches boot to
  // Boot and GRUB to grub on disk. New and grub.cfg do not exist, so they are appended as written.
  // Doubled separators and "." vanish, ".." steps back inside the base, and a lone "\\" names the
  // base itself.
  struct Case {
    std::string text;
    fs::path expected;
  } cases[] = {
      {"ISOLINUX\\ISOLINUX.CFG", base / "isolinux" / "isolinux.cfg"},
      {"isolinux/Isolinux.Cfg", base / "isolinux" / "isolinux.cfg"},
      {"\\boot\\GRUB\\New\\grub.cfg", base / "Boot" / "grub" / "New" / "grub.cfg"},
      {"boot\\\\grub\\.\\x", base / "Boot" / "grub" / "x"},
      {"casper\\..\\isolinux", base / "isolinux"},
      {"\\", base},
  };
  for (const auto& c : cases) {
    auto resolved = ResolveRulePath(base, c.text);
    ASSERT_TRUE(resolved.has_value()) << c.text;
    EXPECT_EQ(*resolved, c.expected) << c.text;
  }
}

// Once both isolinux and ISOLINUX exist, the component whose spelling equals the text is taken
// instead of the other case variant.
TEST_F(RulePathTest, TheExactSpellingWinsOverACaseVariant) {
  fs::create_directories(base / "ISOLINUX");
  EXPECT_EQ(*ResolveRulePath(base, "ISOLINUX\\a"), base / "ISOLINUX" / "a");
  EXPECT_EQ(*ResolveRulePath(base, "isolinux\\a"), base / "isolinux" / "a");
}

// Refused forms are ".." above the base, drive prefixes (both "C:\\" and the drive-relative
// "c:x"), and a symlink leading outside, which is refused even when named in another case
// ("LINK").
TEST_F(RulePathTest, PathsThatLeaveTheBaseAreRefused) {
  fs::create_directories(dir.path() / "outside");
  fs::create_symlink(dir.path() / "outside", base / "link");
  for (const char* text :
       {"..\\outside\\x", "isolinux\\..\\..\\outside", "\\..\\x", "C:\\boot\\x", "c:x", "link\\passwd", "LINK"})
    EXPECT_FALSE(ResolveRulePath(base, text).has_value()) << text;
}

// A folder such as EFI/BOOT counts as false, and so does a real file reached through "..".
TEST_F(RulePathTest, FileExistsUnderNamesOnlyFilesInsideTheBase) {
  WriteText(base / "EFI" / "Boot" / "grub.cfg", "x");
  EXPECT_TRUE(FileExistsUnder(base, "efi\\boot\\GRUB.CFG"));
  EXPECT_TRUE(FileExistsUnder(base, "/efi//boot/grub.cfg"));
  EXPECT_FALSE(FileExistsUnder(base, "EFI/BOOT"));
  WriteText(dir.path() / "secret", "x");
  EXPECT_FALSE(FileExistsUnder(base, "..\\secret"));
}

// Both helpers split at the last backslash, and a name with no separator has an empty folder part.
// ShowRulePath joins with slashes after dropping the leading backslash.
TEST(RulePathPartsTest, FolderAndFileNameParts) {
  EXPECT_EQ(FolderPart("boot\\grub\\grub.cfg"), "boot\\grub");
  EXPECT_EQ(FileNamePart("boot\\grub\\grub.cfg"), "grub.cfg");
  EXPECT_EQ(FolderPart("grub.cfg"), "");
  EXPECT_EQ(FileNamePart("grub.cfg"), "grub.cfg");
  EXPECT_EQ(ShowRulePath("/t/Temp", "\\boot\\x.cfg"), "/t/Temp/boot/x.cfg");
}

}  // namespace
}  // namespace velmo
