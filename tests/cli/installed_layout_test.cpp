// Needs installed programs: 7z
// velmo-cli installed under a prefix (<prefix>/bin/velmo-cli, <prefix>/share/velmo with
// VELMO_1, CFG/ and languages/, read-only): each user's files go to the XDG folders, the
// prefix is never written, and the packaged catalogue seeds the user's and replaces it
// only when it is newer.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "tools/file_digests.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Every folder and file under `root`: "folder", or the file's SHA-256.
using Listing = std::map<std::string, std::string>;

// Walks root recursively. Each key is the path relative to root with forward slashes, such as
// "prefix/bin/velmo-cli", so two listings taken at different times can be compared name by name.
Listing ListWithDigests(const fs::path& root) {
  Listing listing;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    listing[name] = entry.is_directory() ? "folder" : DigestFile(entry.path()).sha256;
  }
  return listing;
}

// True for the folder itself or anything inside it: "xdg/data/velmo/CFG" is under
// "xdg/data/velmo", but "xdg/data/velmo2" is not, because of the slash in the prefix test.
bool Under(const std::string& name, const std::string& folder) {
  return name == folder || name.rfind(folder + "/", 0) == 0;
}

// The write permissions of everything under a folder taken away, and given back at the end
// (root writes anyway: the listings show that nothing was written).
class ReadOnlyTree {
 public:
  // Write permission is taken away on construction and given back on destruction, so it returns
  // even when a failing assertion leaves the scope early. Copying is deleted so the permissions
  // are given back only once.
  explicit ReadOnlyTree(fs::path root) : root_(std::move(root)) { Set(false); }
  ~ReadOnlyTree() { Set(true); }
  ReadOnlyTree(const ReadOnlyTree&) = delete;
  ReadOnlyTree& operator=(const ReadOnlyTree&) = delete;

 private:
  // Removing clears write for owner, group and others; restoring adds back only the owner's write.
  // The root is changed before the walk, which only needs to read the folders.
  void Set(bool writable) {
    const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const auto options = writable ? fs::perm_options::add : fs::perm_options::remove;
    fs::permissions(root_, writable ? fs::perms::owner_write : write, options);
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      fs::permissions(entry.path(), writable ? fs::perms::owner_write : write, options);
  }
  fs::path root_;
};

struct InstalledLayoutTest : ::testing::Test {
  TempDir root;
  fs::path prefix = root.path() / "prefix";
  fs::path share = prefix / "share" / "velmo";
  fs::path xdg = root.path() / "xdg";
  // These are names as ListWithDigests gives them under root, and the only places where a run may
  // add entries.
  const std::vector<std::string> user_folders = {"xdg/config/velmo", "xdg/data/velmo", "xdg/state/velmo",
                                                 "xdg/cache/velmo"};

  void SetUp() override {
    const fs::path built = VELMO_HOME_DIR;
    fs::create_directories(prefix / "bin");
    fs::copy_file(built / "velmo-cli", prefix / "bin" / "velmo-cli");
    fs::create_directories(share / "CFG");
    fs::copy_file(built / "VELMO_1", share / "VELMO_1");
    fs::copy(built / "languages", share / "languages", fs::copy_options::recursive);
    // Only the files named QIX...xml are packaged into share/CFG; nothing else from the built CFG
    // folder goes there.
    for (const auto& entry : fs::directory_iterator(built / "CFG")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("QIX", 0) == 0 && entry.path().extension() == ".xml")
        fs::copy_file(entry.path(), share / "CFG" / name);
    }
    // What a user's machine has: a home, the base folders, a current and a temporary folder.
    for (const char* folder : {"home", "cwd", "tmp", "xdg/config", "xdg/data", "xdg/state", "xdg/cache"})
      fs::create_directories(root.path() / folder);
  }

  ProcessResult Run(std::vector<std::string> args) {
    // Held for the whole run, so the prefix is read-only while velmo-cli runs and is writable
    // again once this returns.
    ReadOnlyTree read_only(prefix);
    args.insert(args.begin(), (prefix / "bin" / "velmo-cli").string());
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    options.timeout_ms = 120000;
    options.working_dir = root.path() / "cwd";
    // HOME, the XDG folders and TMPDIR all point inside root, so whatever the program writes lands
    // in the listings the tests compare.
    options.env = {{"HOME", (root.path() / "home").string()},    {"XDG_CONFIG_HOME", (xdg / "config").string()},
                   {"XDG_DATA_HOME", (xdg / "data").string()},   {"XDG_STATE_HOME", (xdg / "state").string()},
                   {"XDG_CACHE_HOME", (xdg / "cache").string()}, {"VELMO_HOME", ""},
                   {"TMPDIR", (root.path() / "tmp").string()}};
    return RunProcess(args, options);
  }

  fs::path UserCatalogue() const { return xdg / "data" / "velmo" / "CFG"; }

  // The default catalogue's file `name`, enciphered into `out` with its date changed to `date`.
  void StoreDated(const std::string& name, const std::string& date, const fs::path& out) {
    // Only the first date="..." value is replaced. In date="2026-12-01-10:30" the value starts
    // just after the quote and runs 16 characters to the next quote, and the new date takes its
    // place. A missing file reads as empty text and fails the assertion, which returns before out
    // is written.
    std::string text = ReadText(fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue" / name).value_or("");
    const std::string attribute = "date=\"";
    const size_t at = text.find(attribute);
    ASSERT_NE(at, std::string::npos) << name;
    text.replace(at + attribute.size(), text.find('"', at + attribute.size()) - at - attribute.size(), date);
    const fs::path plain = root.path() / ("plain-" + name);
    WriteText(plain, text);
    EncipherInto(plain, out);
    fs::remove(plain);
  }

  // Every file in the state folder is joined in directory order, which is not fixed; callers only
  // search the text.
  std::string StateLogs() const {
    std::string text;
    for (const auto& entry : fs::directory_iterator(xdg / "state" / "velmo"))
      text += ReadText(entry.path()).value_or("");
    return text;
  }
};

TEST_F(InstalledLayoutTest, UserFilesGoToTheXdgFoldersAndThePrefixStaysAsItWas) {
  const Listing before = ListWithDigests(root.path());

  ProcessResult list = Run({"list"});
  ASSERT_EQ(list.exit_code, 0) << list.output;
  EXPECT_NE(list.output.find("Utility\ts-uti-GRB-0206-01\tGRUB Rescue CD\t"), std::string::npos) << list.output;
  ProcessResult settings = Run({"settings"});
  ASSERT_EQ(settings.exit_code, 0) << settings.output;
  // Each expected line is searched together with its newline, so the value must end there: a path
  // with more after it does not match.
  for (const std::string& line : {
           std::string("Folders: installed"),
           "Program files (VELMO_1, languages): " + share.string(),
           "Settings file: " + (xdg / "config" / "velmo" / "VELMO.ini").string(),
           "Catalogue and state files: " + UserCatalogue().string(),
           "Downloads, lists and other files: " + (xdg / "data" / "velmo").string(),
           "Logs: " + (xdg / "state" / "velmo").string(),
           "Extracted tools: " + (xdg / "cache" / "velmo" / "tools").string(),
           "Temporary files: " + (xdg / "cache" / "velmo" / "Temp").string(),
           "Path ISO: " + (xdg / "data" / "velmo" / "ISO").string(),
       })
    EXPECT_NE(settings.output.find(line + "\n"), std::string::npos) << line << "\n" << settings.output;

  const Listing after = ListWithDigests(root.path());
  // Every entry that was there before the run, the installed prefix included, must still exist
  // with the same digest. This holds even where the process could write to the read-only prefix.
  for (const auto& [name, digest] : before) {
    auto found = after.find(name);
    EXPECT_TRUE(found != after.end() && found->second == digest) << name << " changed or went";
  }
  // Any new entry must be inside one of the four user folders.
  for (const auto& [name, digest] : after) {
    if (before.count(name) != 0) continue;
    bool in_user_folder = false;
    for (const auto& folder : user_folders) in_user_folder = in_user_folder || Under(name, folder);
    EXPECT_TRUE(in_user_folder) << name << " written outside the XDG folders";
  }

  EXPECT_TRUE(fs::is_regular_file(xdg / "config" / "velmo" / "VELMO.ini"));
  EXPECT_FALSE(fs::exists(UserCatalogue() / "VELMO.ini"));
  // Each packaged catalogue file must be seeded byte for byte; at() throws if the user's copy is
  // missing, which fails the test.
  for (const auto& entry : fs::directory_iterator(share / "CFG"))
    EXPECT_EQ(after.at("xdg/data/velmo/CFG/" + entry.path().filename().string()),
              before.at("prefix/share/velmo/CFG/" + entry.path().filename().string()))
        << entry.path().filename() << " not seeded";
  EXPECT_NE(StateLogs().find("Start VELMO in " + (xdg / "data" / "velmo").string()), std::string::npos);
}

TEST_F(InstalledLayoutTest, OnlyANewerPackagedCatalogueReplacesTheUsers) {
  ASSERT_EQ(Run({"list"}).exit_code, 0);

  // The user's catalogue as an update leaves it: newer than the packaged one (2026-12-01).
  StoreDated("QIX.xml", "2027-01-01-08:30", UserCatalogue() / "QIX.xml");
  StoreDated("QIX_LNX.xml", "2027-01-01-08:30", UserCatalogue() / "QIX_LNX.xml");
  const Listing updated = ListWithDigests(UserCatalogue());
  ProcessResult older = Run({"list"});
  ASSERT_EQ(older.exit_code, 0) << older.output;
  EXPECT_EQ(ListWithDigests(UserCatalogue()).at("QIX.xml"), updated.at("QIX.xml"));
  EXPECT_EQ(ListWithDigests(UserCatalogue()).at("QIX_LNX.xml"), updated.at("QIX_LNX.xml"));
  // The packaged QIX.xml differs from the user's, so the equalities above show that the user's
  // files were kept and not seeded again.
  EXPECT_NE(ListWithDigests(share / "CFG").at("QIX.xml"), updated.at("QIX.xml"));

  // A package upgrade brings a catalogue newer than the user's: it replaces every file.
  StoreDated("QIX.xml", "2027-06-01-10:00", share / "CFG" / "QIX.xml");
  ProcessResult newer = Run({"list"});
  ASSERT_EQ(newer.exit_code, 0) << newer.output;
  const Listing packaged = ListWithDigests(share / "CFG");
  const Listing user = ListWithDigests(UserCatalogue());
  for (const auto& [name, digest] : packaged) EXPECT_EQ(user.at(name), digest) << name;
  // The log gives both dates with a space and a dot in place of the last dash and colon, so
  // 2027-06-01-10:00 reads as 2027-06-01 10.00.
  EXPECT_NE(
      StateLogs().find("Catalogue 2027-06-01 10.00 of " + (share / "CFG").string() + " replaces 2027-01-01 08.30"),
      std::string::npos)
      << StateLogs();
}

}  // namespace
}  // namespace velmo
