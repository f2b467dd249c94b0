#include "app/settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The file's inode: a write through a temporary name and a rename gives a new one.
ino_t Inode(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(SettingsTest, AValueThatIsThereAlreadyLeavesTheFileAsItIs) {
  TempDir dir;
  const fs::path file = dir.path() / "VociMenu.ini";
  Settings ini(file);
  ASSERT_TRUE(ini.WriteString("Menu", "Utility", "OK"));
  const ino_t first = Inode(file);
  ASSERT_NE(first, 0u);

  struct Case {
    const char* section;
    const char* key;
    const char* value;
    bool written;
  };
  const Case cases[] = {
      {"Menu", "Utility", "OK", false},  // the same value
      {"menu", "utility", "OK", false},  // the same key, as the file reads it
      {"Menu", "Utility", "ok", true},   // a value differing in case only is another value
      {"Menu", "Linux", "OK", true},     // a new key
      {"Menu", "Linux", "", true},       // emptied
      {"Menu", "Linux", "", false},      // empty, and empty already
      {"Other", "Utility", "ok", true},  // the same key of another section
  };
  for (const Case& c : cases) {
    const ino_t before = Inode(file);
    ASSERT_TRUE(ini.WriteString(c.section, c.key, c.value)) << c.section << "/" << c.key;
    EXPECT_EQ(Inode(file) != before, c.written) << c.section << "/" << c.key << "=" << c.value;
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<absent>"), c.value);
  }
  EXPECT_EQ(ini.ReadString("Menu", "Utility"), "ok");

  // A file that is gone is written again, whatever value was read before.
  fs::remove(file);
  ASSERT_TRUE(ini.WriteString("Menu", "Utility", "OK"));
  EXPECT_EQ(ini.ReadString("Menu", "Utility"), "OK");
}

}  // namespace
}  // namespace velmo
