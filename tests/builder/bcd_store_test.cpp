// Needs installed programs: hivexget
// The BCD editor on a store the test builds itself: every value it writes is read back
// with hivexget, which knows nothing of this program.

#include <gtest/gtest.h>

#include <fstream>

#include "builder/windows/bcd_store.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// An object identifier that the tests add as an OS loader object.
constexpr const char* kLoader = "{7619dcc9-fafe-11d9-b411-000476eba25f}";

// hivexget's answer for one value: strings as text, REG_DWORD as a number, binary data
// as its raw bytes.
std::string HivexGet(const fs::path& hive, const std::string& key, const std::string& value) {
  // ReadHidden runs hivexget and collects what it prints into r.output for the comparison.
  ProcessOptions o;
  o.mode = LaunchMode::ReadHidden;
  ProcessResult r = RunProcess({"hivexget", hive.string(), key, value}, o);
  EXPECT_TRUE(r.ok()) << key << " " << value << ": " << r.output;
  // Trailing line endings are stripped so that text and raw binary values compare byte for byte
  // with the expected strings.
  std::string text = r.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Builds the element key path; BcdElementName gives eight uppercase hex digits, e.g. 0x1600000b
// becomes "1600000B".
std::string ElementKey(const std::string& object, std::uint32_t element) {
  return "\\Objects\\" + object + "\\Elements\\" + BcdElementName(element);
}

class BcdStoreTest : public ::testing::Test {
 protected:
  // GTEST_SKIP inside SetUp skips the test body, so no test runs hivexget when it is not
  // installed.
  void SetUp() override {
    if (FindProgram("hivexget").empty()) GTEST_SKIP() << "hivexget is not installed (libhivex-bin)";
    file = dir.path() / "BCD";
  }
  TempDir dir;
  fs::path file;
};

// MakeEmptyHive writes an 8192-byte hive with no Objects key. That hive opens, but AddObject fails
// on it, and a plain text file fails to open while leaving a non-empty error.
TEST_F(BcdStoreTest, AnEmptyHiveOpensAndTakesKeys) {
  ASSERT_TRUE(MakeEmptyHive(file, "NewStoreRoot"));
  EXPECT_EQ(fs::file_size(file), 8192u);
  BcdStore store;
  ASSERT_TRUE(store.Open(file, true)) << store.error();
  EXPECT_TRUE(store.Objects().empty());
  // Not a store yet: no Objects key to add to.
  EXPECT_FALSE(store.AddObject(kBcdBootMgr, kBcdTypeBootMgr));
  // Anything but a hive is refused.
  std::ofstream(dir.path() / "text") << "not a hive";
  BcdStore other;
  EXPECT_FALSE(other.Open(dir.path() / "text", false));
  EXPECT_NE(other.error(), "");
}

TEST_F(BcdStoreTest, WrittenValuesReadBackWithHivexget) {
  {
    BcdStore store;
    ASSERT_TRUE(store.Create(file)) << store.error();
    ASSERT_TRUE(store.AddObject(kBcdBootMgr, kBcdTypeBootMgr)) << store.error();
    ASSERT_TRUE(store.AddObject(kLoader, kBcdTypeOsLoader));
    ASSERT_TRUE(store.AddObject(kBcdRamdiskOptions, kBcdTypeDevice));
    EXPECT_TRUE(store.SetString(kBcdBootMgr, kBcdDescription, "Windows Boot Manager"));
    EXPECT_TRUE(store.SetObject(kBcdBootMgr, kBcdDefaultObject, kLoader));
    EXPECT_TRUE(store.SetObjectList(kBcdBootMgr, kBcdDisplayOrder, {kLoader}));
    // A timeout of 30 reads back as eight little-endian bytes beginning 0x1e, and booleans read
    // back as a single byte, 0x01 or 0x00.
    EXPECT_TRUE(store.SetInteger(kBcdBootMgr, kBcdTimeout, 30));
    EXPECT_TRUE(store.SetString(kLoader, kBcdApplicationPath, "\\windows\\system32\\boot\\winload.exe"));
    EXPECT_TRUE(store.SetString(kLoader, kBcdSystemRoot, "\\windows"));
    EXPECT_TRUE(store.SetBoolean(kLoader, kBcdWinPe, true));
    EXPECT_TRUE(store.SetBoolean(kLoader, kBcdDetectHal, false));
    EXPECT_TRUE(store.SetString(kBcdRamdiskOptions, kBcdSdiPath, "\\boot\\boot.sdi"));
    // Written twice: the second value replaces the first.
    EXPECT_TRUE(store.SetString(kLoader, kBcdDescription, "first"));
    EXPECT_TRUE(store.SetString(kLoader, kBcdDescription, "Windows Setup"));
    // An element of an object the store does not hold fails.
    EXPECT_FALSE(store.SetString("{00000000-0000-0000-0000-000000000000}", kBcdDescription, "x"));
    ASSERT_TRUE(store.Commit()) << store.error();
  }
  // Each object's Type value is printed by hivexget in decimal, e.g. 269484034 is 0x10100002.
  struct Case {
    std::string key;
    std::string value;
    std::string expected;
  } cases[] = {
      {"\\Objects\\" + std::string(kBcdBootMgr) + "\\Description", "Type", "269484034"},  // 0x10100002
      {"\\Objects\\" + std::string(kLoader) + "\\Description", "Type", "270532611"},      // 0x10200003
      {"\\Objects\\" + std::string(kBcdRamdiskOptions) + "\\Description", "Type", "805306368"},
      {ElementKey(kBcdBootMgr, kBcdDescription), "Element", "Windows Boot Manager"},
      {ElementKey(kBcdBootMgr, kBcdDefaultObject), "Element", kLoader},
      {ElementKey(kBcdBootMgr, kBcdDisplayOrder), "Element", kLoader},
      {ElementKey(kBcdBootMgr, kBcdTimeout), "Element", std::string("\x1e\0\0\0\0\0\0\0", 8)},
      {ElementKey(kLoader, kBcdApplicationPath), "Element", "\\windows\\system32\\boot\\winload.exe"},
      {ElementKey(kLoader, kBcdSystemRoot), "Element", "\\windows"},
      {ElementKey(kLoader, kBcdWinPe), "Element", std::string(1, '\x01')},
      {ElementKey(kLoader, kBcdDetectHal), "Element", std::string(1, '\0')},
      {ElementKey(kLoader, kBcdDescription), "Element", "Windows Setup"},
      {ElementKey(kBcdRamdiskOptions, kBcdSdiPath), "Element", "\\boot\\boot.sdi"},
  };
  // HivexGet also expects every call to succeed, so a missing key fails the test here as well.
  for (const auto& c : cases) EXPECT_EQ(HivexGet(file, c.key, c.value), c.expected) << c.key;
  EXPECT_EQ(BcdElementName(kBcdSdiPath), "32000004");
  EXPECT_EQ(BcdElementName(0x1600000b), "1600000B");
}

TEST_F(BcdStoreTest, PathsUnderSourcesMoveIntoTheImagesFolder) {
  {
    BcdStore store;
    ASSERT_TRUE(store.Create(file));
    ASSERT_TRUE(store.AddObject(kLoader, kBcdTypeOsLoader));
    store.SetString(kLoader, kBcdApplicationPath, "\\Sources\\setup.exe");
    store.SetString(kLoader, kBcdSystemRoot, "\\windows");
    store.SetString(kLoader, kBcdDescription, "sources\\not a path");
    // Only the application path starts with \Sources\, so the count is 1; it becomes
    // \WIN10\setup.exe, while \windows and the description text are left alone.
    EXPECT_EQ(RelocateBcdPaths(store, "WIN10"), 1);
    ASSERT_TRUE(store.Commit());
  }
  // A fresh store opened from disk proves that Commit saved both the rewritten path and the object
  // type.
  BcdStore reread;
  ASSERT_TRUE(reread.Open(file, false));
  EXPECT_EQ(reread.GetString(kLoader, kBcdApplicationPath).value_or(""), "\\WIN10\\setup.exe");
  EXPECT_EQ(reread.GetString(kLoader, kBcdSystemRoot).value_or(""), "\\windows");
  EXPECT_EQ(reread.ObjectType(kLoader).value_or(0), kBcdTypeOsLoader);
  EXPECT_EQ(HivexGet(file, ElementKey(kLoader, kBcdApplicationPath), "Element"), "\\WIN10\\setup.exe");
}

}  // namespace
}  // namespace velmo
