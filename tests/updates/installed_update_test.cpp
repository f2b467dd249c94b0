// Needs installed programs: 7z python3 openssl
// A signed update of an installed program (app/folder_layout.h): the catalogue and the
// other files go to the user's folders; the program's own read-only files (VELMO_1,
// languages/, the packaged catalogue) are left as the package put them.

#include <gtest/gtest.h>

#include "catalogue/packaged_catalogue.h"
#include "update_fixture.h"
#include "updates/update_command.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Builds an installed-mode folder layout under one temporary root, with the read-only program
// resources under share/velmo and separate user folders for data, catalogue, settings, logs, tools
// and scratch, then applies a signed full update from the reference server. SetUp must run first:
// it fills the resources folder, creates the user folders and seeds the user catalogue. Update()
// writes the server address, trusted key, CA file and ping host into the settings before running
// the update command. The test then checks which parts were updated and that a snapshot of the
// resources folder is unchanged.
struct InstalledUpdateTest : ::testing::Test {
  TempDir root;
  TempDir work;
  ScriptedUi ui;
  fs::path share = root.path() / "share" / "velmo";
  std::unique_ptr<AppContext> ctx;

  void SetUp() override {
    MakeProgramFolder(share);
    FolderLayout layout;
    layout.mode = FolderMode::kInstalled;
    layout.resources = share;
    layout.program = root.path() / "data" / "velmo";
    layout.catalogue = layout.program / "CFG";
    layout.settings = root.path() / "config" / "velmo";
    layout.logs = root.path() / "state" / "velmo";
    layout.tools = root.path() / "cache" / "velmo" / "tools";
    layout.scratch = root.path() / "cache" / "velmo" / "Temp";
    CreateUserFolders(layout);
    ctx = std::make_unique<AppContext>(layout, ui);
    // Seeding must succeed here, because the test's last step seeds again and expects nothing to
    // be copied.
    ASSERT_EQ(SeedUserCatalogue(*ctx).error, "");
  }

  UpdateCommandResult Update(const UpdateServer& server) {
    ctx->settings.WriteString("Update", "Server", server.url());
    ctx->settings.WriteString("Update", "PublicKey", TestUpdateTrust().public_key);
    ctx->settings.WriteString("Update", "CAFile", TestUpdateTrust().ca_cert.string());
    // The ping host is set to the loopback address.
    ctx->settings.WriteString("Settings", "PingHost", "127.0.0.1");
    return RunUpdateCommand(*ctx, {"2026-12-01 10.00"}, false, {});
  }
};

TEST_F(InstalledUpdateTest, CatalogueGoesToTheUsersFoldersAndTheProgramFilesStay) {
  const auto members = FullUpdateMembers(work.path());
  const fs::path archive = work.path() / "update.zip";
  MakeZip(archive, members);
  SignUpdate(archive, TestUpdateTrust().signing_key);
  UpdateServer server({"--archive", archive.string()});
  // A snapshot of the read-only resources is taken before the update and compared afterwards, to
  // show nothing there changed.
  const auto program_files = SnapshotFolder(share);

  auto result = Update(server);

  ASSERT_EQ(result.outcome, UpdateCommandResult::kApplied) << result.answer.refusal << result.error;
  EXPECT_TRUE(result.answer.what.catalogue);
  // Only the catalogue counts as updated: in installed mode languages/ and the tools are left out,
  // as the log lines checked below confirm.
  EXPECT_FALSE(result.answer.what.languages);
  EXPECT_FALSE(result.answer.what.tools);
  EXPECT_EQ(ReadText(ctx->cfg() / "QIX_UTI.xml"), members[0].content);
  EXPECT_EQ(ReadText(ctx->cfg() / "banner.ini"), members[7].content);
  EXPECT_EQ(SnapshotFolder(share), program_files);
  // No translation file and no leftover '.velmo-new' file may appear anywhere under the root,
  // whether in the resources or the user folders.
  for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
    EXPECT_NE(entry.path().filename(), "velmo.fr.po") << entry.path();
    EXPECT_EQ(entry.path().filename().string().find(".velmo-new"), std::string::npos) << entry.path();
  }
  EXPECT_FALSE(fs::exists(ctx->program_folder / "regole.zip"));
  EXPECT_FALSE(fs::exists(ctx->program_folder / "update.stage"));
  const std::string log = ReadText(ctx->log.DailyLogPath()).value_or("");
  EXPECT_NE(log.find("Update: languages/ left out"), std::string::npos) << log;
  EXPECT_NE(log.find("Update: velmo_1/ left out"), std::string::npos) << log;

  // The update dated its file later than the packaged release: the next start keeps it.
  const CatalogueSeed next = SeedUserCatalogue(*ctx);
  // A count of zero means the seed judged the updated user file current and left it in place.
  EXPECT_EQ(next.copied, 0);
  EXPECT_EQ(ReadText(ctx->cfg() / "QIX_UTI.xml"), members[0].content);
}

}  // namespace
}  // namespace velmo
