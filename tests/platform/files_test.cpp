#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/scratch_folder.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) { return ReadFile(file).value_or("<unreadable>"); }

// Names in `folder` other than `keep`: a temporary file left behind shows up here.
std::vector<std::string> Others(const fs::path& folder, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != keep) names.push_back(e.path().filename().string());
  return names;
}

TEST(WriteFileAtomicallyTest, WritesWholeKeepsTheModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  fs::path file = dir.path() / "VELMO.ini";
  ASSERT_TRUE(WriteFileAtomically(file, "first"));
  EXPECT_EQ(Read(file), "first");
  ::chmod(file.c_str(), 0640);
  WriteOutcome again = WriteFileAtomically(file, std::string(100000, 'x'));
  EXPECT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(Read(file), std::string(100000, 'x'));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(Others(dir.path(), "VELMO.ini").empty());
  // An empty content is a file too.
  ASSERT_TRUE(WriteFileAtomically(file, ""));
  EXPECT_EQ(fs::file_size(file), 0u);
  // A given mode wins.
  ASSERT_TRUE(WriteFileAtomically(file, "secret", {.create_parents = false, .mode = 0600}));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WriteFileAtomicallyTest, FailuresSayWhyAndLeaveTheOldFile) {
  TempDir dir;
  // A missing folder is created only when asked for.
  fs::path nested = dir.path() / "a" / "b" / "state.xml";
  WriteOutcome refused = WriteFileAtomically(nested, "x", {.create_parents = false});
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error.find(nested.string()), std::string::npos) << refused.error;
  EXPECT_NE(refused.error.find("No such file or directory"), std::string::npos) << refused.error;
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
  EXPECT_TRUE(WriteFileAtomically(nested, "x"));
  EXPECT_EQ(Read(nested), "x");

  // The rename over a folder fails: the folder stays, no temporary file is left.
  fs::path folder = dir.path() / "taken";
  fs::create_directories(folder / "inside");
  WriteOutcome over_folder = WriteFileAtomically(folder, "x");
  EXPECT_FALSE(over_folder.ok());
  EXPECT_NE(over_folder.error.find("cannot rename over " + folder.string()), std::string::npos) << over_folder.error;
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_EQ(Others(dir.path(), "taken"), std::vector<std::string>{"a"});

  // A "folder" that is a file: refused, the file stays as it was.
  fs::path under_file = dir.path() / "a" / "b" / "state.xml" / "child";
  EXPECT_FALSE(WriteFileAtomically(under_file, "x", {.create_parents = false}));
  EXPECT_EQ(Read(nested), "x");
}

TEST(OutputRefusalTest, LinksDevicesFoldersAndMissingFolders) {
  TempDir dir;
  fs::path regular = dir.path() / "old.iso";
  std::ofstream(regular) << "old";
  fs::path link = dir.path() / "link.iso";
  fs::create_symlink(regular, link);
  fs::path dangling = dir.path() / "dangling.iso";
  fs::create_symlink(dir.path() / "nowhere" / "x.iso", dangling);
  struct Case {
    fs::path file;
    const char* refusal;  // a part of the reason, "" when the file may be written
  } cases[] = {
      {regular, ""},
      {dir.path() / "new.iso", ""},
      {link, "is a symbolic link"},
      {dangling, "is a symbolic link"},
      {"/dev/null", "is a device"},
      {dir.path(), "is not a regular file"},
      {dir.path() / "missing" / "new.iso", "does not exist"},
  };
  for (const auto& c : cases) {
    std::string why = OutputRefusal(c.file);
    if (*c.refusal == '\0')
      EXPECT_EQ(why, "") << c.file;
    else
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.file << ": " << why;
  }
}

TEST(MoveIntoPlaceTest, ReplacesTheFileWithTheTemporaryOne) {
  TempDir dir;
  fs::path file = dir.path() / "velmo.iso";
  std::ofstream(file) << "old";
  fs::path temp = TemporaryNameBeside(file);
  EXPECT_EQ(temp.parent_path(), dir.path());
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_NE(TemporaryNameBeside(file), temp);
  std::ofstream(temp) << "new";
  ASSERT_TRUE(MoveIntoPlace(temp, file));
  EXPECT_EQ(Read(file), "new");
  EXPECT_FALSE(fs::exists(temp));
  WriteOutcome missing = MoveIntoPlace(temp, file);
  EXPECT_FALSE(missing);
  EXPECT_EQ(Read(file), "new");
}

TEST(UnflushedFolderTest, NamesTheFilesUnderItsFoldersWhileItLives) {
  TempDir dir;
  const fs::path base = dir.path() / "scratch";
  fs::create_directories(base / "deep");
  EXPECT_FALSE(IsUnflushed(base / "file"));
  {
    UnflushedFolder scratch(base / "");
    struct Case {
      fs::path path;
      bool unflushed;
    };
    const Case cases[] = {
        {base / "file", true},
        {base / "deep" / "menu.cfg", true},
        {base / "deep" / ".." / "file", true},
        {base, false},                              // the folder itself holds no file of its own
        {dir.path() / "scratchy" / "file", false},  // a name that only begins the same
        {dir.path() / "file", false},               // beside it
        {base / ".." / "outside", false},           // out again by ".."
        {dir.path() / "other" / "scratch" / "file", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUnflushed(c.path), c.unflushed) << c.path;
    {
      // Named twice (nested): the inner one going leaves the outer one in force.
      UnflushedFolder inner(base / "deep");
      EXPECT_TRUE(IsUnflushed(base / "deep" / "x"));
    }
    EXPECT_TRUE(IsUnflushed(base / "deep" / "x"));
    // A relative path is taken from the working folder.
    const fs::path was = fs::current_path();
    fs::current_path(base);
    EXPECT_TRUE(IsUnflushed("relative.ini"));
    fs::current_path(was);

    // A write there is still whole and renamed into place, with no temporary file left.
    const fs::path file = base / "deep" / "syslinux.cfg";
    ASSERT_TRUE(WriteFileAtomically(file, "old"));
    ASSERT_TRUE(WriteFileAtomically(file, "new"));
    EXPECT_EQ(Read(file), "new");
    EXPECT_TRUE(Others(base / "deep", "syslinux.cfg").empty());
  }
  EXPECT_FALSE(IsUnflushed(base / "file"));
  // A scratch folder names itself for as long as it lives.
  fs::path kept;
  {
    ScratchFolder scratch("unflushed-test");
    ASSERT_TRUE(scratch.ok());
    kept = scratch.path();
    EXPECT_TRUE(IsUnflushed(kept / "journal"));
  }
  EXPECT_FALSE(IsUnflushed(kept / "journal"));
}

}  // namespace
}  // namespace velmo
