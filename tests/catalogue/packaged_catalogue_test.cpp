/*
 * Tests SeedUserCatalogue, which brings the packaged catalogue into the user's CFG folder of an
 * installed layout, along with the helpers it uses to read catalogue versions. The fixture builds
 * that layout inside a temporary folder and writes dated catalogue files, enciphered with the key
 * derived from the default pass phrase and constant. Ten cases vary the dates of the packaged and
 * user copies of QIX.xml and QIX_LNX.xml, and check four things: whether the catalogue counts as
 * replaced, which file bytes end up in CFG, the copy count, and that a file of the user's own is
 * left alone. Further tests check the version text form, that the date read from the root line
 * alone equals the full reader's version, and that a portable folder is never seeded.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/context.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/cipher.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/maintainer_form.h"
#include "catalogue/packaged_catalogue.h"
#include "catalogue/state_document.h"
#include "support/program_folder.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Passed where a date is expected, it is written unenciphered, so it is neither hex nor dated: it
// stands for an unreadable catalogue file.
constexpr const char* kGarbage = "not a catalogue";
// Content of QIX_SOF_my.xml, compared after seeding to show that a file no package carries is
// never touched.
constexpr const char* kOwnEntries = "the user's own entries";

// The packaged catalogue holds QIX.xml (dated `packaged`, or kGarbage) and QIX_LNX.xml
// (dated 2026-12-01-10:00); the user's CFG/ may hold QIX.xml and QIX_LNX.xml (each dated,
// kGarbage, or none), and always holds QIX_SOF_my.xml, a file of the user's own that no
// package carries.
struct SeedCase {
  const char* name;
  const char* packaged;
  // std::nullopt means the user's CFG holds no such file before seeding.
  std::optional<const char*> user_service, user_linux;
  // Whether SeedUserCatalogue reports the user's catalogue as replaced by the package.
  bool replaced;
  // True when the user's QIX.xml must afterwards hold the packaged bytes; false when it must keep
  // its own bytes.
  bool service_from_package;
  bool linux_from_package;
};

const SeedCase kCases[] = {
    {"first start copies everything", "2026-12-01-10:00", std::nullopt, std::nullopt, false, true, true},
    {"newer packaged catalogue replaces the user's", "2027-06-01-10:00", "2026-12-01-10:00", "2026-12-01-10:00", true,
     true, true},
    {"older packaged catalogue keeps an updated one", "2026-12-01-10:00", "2027-01-01-08:30", "2026-12-01-10:00", false,
     false, false},
    {"equal versions keep the user's files", "2026-12-01-10:00", "2026-12-01-10:00", "2026-12-01-10:00", false, false,
     false},
    {"a newer minute counts", "2026-12-01-10:01", "2026-12-01-10:00", "2026-12-01-10:00", true, true, true},
    {"one file an update dated later keeps the catalogue", "2026-12-05-10:00", "2026-12-01-10:00", "2026-12-10-09:00",
     false, false, false},
    {"unreadable user catalogue is replaced", "2026-12-01-10:00", kGarbage, kGarbage, true, true, true},
    {"a dated file is enough to keep the user's", "2026-12-01-10:00", kGarbage, "2026-12-01-10:00", false, false,
     false},
    {"missing files are copied beside an equal catalogue", "2026-12-01-10:00", std::nullopt, "2026-12-01-10:00", false,
     true, false},
    {"unreadable packaged catalogue replaces nothing, fills gaps", kGarbage, "2027-01-01-08:30", std::nullopt, false,
     false, true},
};

// A single temporary folder and scripted UI serve every case of a test; each case makes its own
// AppContext on top of them.
struct PackagedCatalogueTest : ::testing::Test {
  TempDir dir;
  ScriptedUi ui;
  const std::string key = DeriveKey(kDefaultPassPhrase, kDefaultKeyConstant);

  // Every folder lies under the temporary folder. The package's files (under share) and the user's
  // CFG (under data) are therefore separate, and each can be wiped on its own.
  FolderLayout Installed() const {
    FolderLayout layout;
    layout.mode = FolderMode::kInstalled;
    layout.resources = dir.path() / "share" / "velmo";
    layout.program = dir.path() / "data";
    layout.catalogue = dir.path() / "data" / "CFG";
    layout.settings = dir.path() / "config";
    layout.logs = dir.path() / "state";
    layout.tools = dir.path() / "cache" / "tools";
    layout.scratch = dir.path() / "cache" / "Temp";
    return layout;
  }

  // A catalogue file dated `date` with an item naming `whose` it is, stored enciphered;
  // kGarbage as it is.
  void WriteDated(const fs::path& file, const std::string& date, const std::string& whose = "package") {
    fs::create_directories(file.parent_path());
    if (date == kGarbage) {
      WriteText(file, kGarbage);
      return;
    }
    // The plain text goes to one fixed scratch file that each call overwrites; the date sits on
    // the root element, and the ref_id item records whose copy it is.
    const fs::path plain = dir.path() / "plain.xml";
    WriteText(plain, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qix date=\"" + date +
                         "\">\n  <item name=\"ref_id\">" + whose + "</item>\n</qix>\n");
    TransformResult result = EncipherCatalogueFile(plain, file, key);
    ASSERT_TRUE(result.ok) << result.error;
  }
};

TEST_F(PackagedCatalogueTest, UserCopyFollowsTheNewerCatalogue) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both catalogues are wiped before each case so that files from the previous case cannot
    // decide this one; config and state are kept.
    fs::remove_all(dir.path() / "share");
    fs::remove_all(dir.path() / "data");
    AppContext ctx(Installed(), ui);
    const fs::path packaged = ctx.layout.PackagedCatalogue();
    const fs::path user = ctx.cfg();
    WriteDated(packaged / "QIX.xml", c.packaged);
    WriteDated(packaged / "QIX_LNX.xml", "2026-12-01-10:00");
    if (c.user_service) WriteDated(user / "QIX.xml", *c.user_service, "user");
    if (c.user_linux) WriteDated(user / "QIX_LNX.xml", *c.user_linux, "user");
    WriteText(user / "QIX_SOF_my.xml", kOwnEntries);
    // The bytes are captured before seeding, so afterwards each file can be checked byte for byte
    // against the source it should have come from.
    const auto packaged_service = ReadText(packaged / "QIX.xml");
    const auto packaged_linux = ReadText(packaged / "QIX_LNX.xml");
    const auto user_service = ReadText(user / "QIX.xml");
    const auto user_linux = ReadText(user / "QIX_LNX.xml");

    const CatalogueSeed seed = SeedUserCatalogue(ctx);
    EXPECT_TRUE(seed.error.empty()) << seed.error;
    EXPECT_EQ(seed.replaced, c.replaced);
    EXPECT_EQ(ReadText(user / "QIX.xml"), c.service_from_package ? packaged_service : user_service);
    EXPECT_EQ(ReadText(user / "QIX_LNX.xml"), c.linux_from_package ? packaged_linux : user_linux);
    // Counts only files taken from the package. For example, a missing QIX.xml beside an equal
    // QIX_LNX.xml gives 1.
    EXPECT_EQ(seed.copied, int(c.service_from_package) + int(c.linux_from_package));
    EXPECT_EQ(ReadText(user / "QIX_SOF_my.xml"), kOwnEntries);
    // The package's files stay as they were, and no temporary copy is left behind.
    EXPECT_EQ(ReadText(packaged / "QIX.xml"), packaged_service);
    for (const auto& entry : fs::directory_iterator(user))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(PackagedCatalogueTest, VersionsReadAsTheReaderGivesThem) {
  AppContext ctx(Installed(), ui);
  WriteDated(ctx.layout.PackagedCatalogue() / "QIX.xml", "2027-06-01-10:00");
  WriteDated(ctx.cfg() / "QIX.xml", "2026-12-01-10:00");
  const CatalogueSeed seed = SeedUserCatalogue(ctx);
  // The root attribute's form, with a dash and a colon, comes back in the reader's form, with a
  // space between date and time and a dot between hour and minute.
  EXPECT_EQ(seed.packaged_version, "2027-06-01 10.00");
  EXPECT_EQ(seed.user_version, "2026-12-01 10.00");

  // Only that exact reader form is accepted. The root-attribute form, a one-digit day, a colon,
  // empty text and a letter in the minutes are all rejected.
  const std::pair<const char*, bool> shapes[] = {{"2026-12-01 10.00", true},
                                                 {"2026-12-01-10:00", false},
                                                 {"2026-12-1 10.00", false},
                                                 {"2026-12-01 10:00", false},
                                                 {"", false},
                                                 {"2026-12-01 10.0a", false}};
  for (const auto& [text, valid] : shapes) EXPECT_EQ(IsCatalogueVersion(text), valid) << text;
}

// The date read from the root's line alone is the version the whole read gives, for every
// file of the default catalogue as the build stores it.
TEST_F(PackagedCatalogueTest, RootLineDateIsTheReadersVersion) {
  const Cipher cipher(key);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue")) {
    const fs::path stored = dir.path() / entry.path().filename();
    // Each source file is stored enciphered in the temporary folder, so the test reads what a
    // build would store.
    EncipherInto(entry.path(), stored);
    pugi::xml_document doc;
    ASSERT_TRUE(ReadKeyedDocument(stored, key, doc)) << stored;
    // The version comes from the full keyed read: the first attribute of the root element, turned
    // into the reader's form.
    const std::string version = CatalogueVersion(FirstAttributeText(doc.document_element()));
    ASSERT_TRUE(IsCatalogueVersion(version)) << stored << " " << version;
    // StoredCatalogueDate reads only the stored root line, yet it must give the same text.
    EXPECT_EQ(StoredCatalogueDate(stored, cipher), version) << stored;
    ++files;
  }
  EXPECT_GT(files, 0);
  // A plain, unenciphered file yields an empty date, the same as a missing file.
  WriteText(dir.path() / "plain.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qix date=\"2026-12-01-10:00\"/>\n");
  EXPECT_EQ(StoredCatalogueDate(dir.path() / "plain.xml", cipher), "");
  EXPECT_EQ(StoredCatalogueDate(dir.path() / "missing.xml", cipher), "");
}

// A portable program folder's CFG/ is the catalogue: nothing is seeded into it.
TEST_F(PackagedCatalogueTest, PortableFolderIsLeftAlone) {
  const fs::path home = dir.path() / "portable";
  WriteDated(home / "CFG" / "QIX.xml", "2026-12-01-10:00");
  const auto before = ReadText(home / "CFG" / "QIX.xml");
  // Built from a single folder path rather than a layout, this context is the portable form whose
  // CFG is the catalogue itself.
  AppContext ctx(home, ui);
  const CatalogueSeed seed = SeedUserCatalogue(ctx);
  EXPECT_EQ(seed.copied, 0);
  EXPECT_FALSE(seed.replaced);
  EXPECT_EQ(ReadText(home / "CFG" / "QIX.xml"), before);
  // The folder still holds exactly its one file: nothing was copied in beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(home / "CFG"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velmo
