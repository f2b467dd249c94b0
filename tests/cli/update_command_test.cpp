// Needs installed programs: 7z python3 openssl
// velmo-cli update and update-key against the reference update server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/update_server.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct UpdateCommandTest : ::testing::Test {
  TempDir home;
  TempDir work;
  void SetUp() override { MakeProgramFolder(home.path()); }
  ProcessResult Run(std::vector<std::string> args) {
    return RunVelmoCli(home.path(), std::move(args), LaunchMode::ReadMerged);
  }
};

TEST_F(UpdateCommandTest, SignedUpdateBringsNewEntriesIntoTheList) {
  // A Utility catalogue with one more entry, served signed.
  std::string plain = ReadText(fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue" / "QIX_UTI.xml").value();
  const std::string root = "<catalogue date=\"2026-12-01-10:00\">";
  ASSERT_NE(plain.find(root), std::string::npos);
  plain.replace(plain.find(root), root.size(),
                "<catalogue date=\"2026-12-10-09:00\">\n  <software ID=\"s-uti-NEW-0001-01\" name=\"Fresh Rescue\" "
                "nameISO=\"fresh-rescue.iso\" version=\"1.0\" disp=\"ui\" supporto=\"w\">\n    <infos/>\n"
                "    <regole><regola name=\"DirEstrazione\">fresh</regola></regole>\n  </software>\n");
  WriteText(work.path() / "plain.xml", plain);
  EncipherInto(work.path() / "plain.xml", work.path() / "QIX_UTI.xml");
  const fs::path zip = work.path() / "update.zip";
  MakeZip(zip, {{"QIX/QIX_UTI.xml", ReadText(work.path() / "QIX_UTI.xml").value()}});
  SignUpdate(zip, TestUpdateTrust().signing_key);
  UpdateServer server({"--archive", zip.string(), "--date", "2026-12-10 09:00:00"});
  ConfigureUpdates(home.path(), server.url());

  auto before = Run({"list"});
  ASSERT_EQ(before.exit_code, 0) << before.output;
  EXPECT_THAT(before.output, ::testing::Not(HasSubstr("s-uti-NEW-0001-01")));

  auto update = Run({"update"});
  EXPECT_EQ(update.exit_code, 0) << update.output;
  EXPECT_THAT(update.output, HasSubstr("update applied"));
  auto after = Run({"list"});
  EXPECT_THAT(after.output, HasSubstr("s-uti-NEW-0001-01\tFresh Rescue"));

  // The catalogue is now as new as the server's: nothing more to fetch.
  auto again = Run({"update"});
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_THAT(again.output, HasSubstr("no update available"));
  EXPECT_THAT(server.Requests(), HasSubstr("ultimo_agg=2026-12-10 09:00:00"));

  // --force asks for everything again.
  auto forced = Run({"update", "--force"});
  EXPECT_EQ(forced.exit_code, 0) << forced.output;
  EXPECT_THAT(server.Requests(), HasSubstr("ultimo_agg=2015-01-01 12.00"));
}

TEST_F(UpdateCommandTest, UnsignedUpdateFailsAndSaysWhy) {
  const fs::path zip = work.path() / "update.zip";
  MakeZip(zip, {{"QIX/QIX_UTI.xml", "replaced"}});
  UpdateServer server({"--archive", zip.string()});
  ConfigureUpdates(home.path(), server.url());
  const auto catalogue = ReadText(home.path() / "CFG" / "QIX_UTI.xml");

  auto update = Run({"update"});
  EXPECT_EQ(update.exit_code, 1);
  EXPECT_THAT(update.output, HasSubstr("carries no signature"));
  EXPECT_EQ(ReadText(home.path() / "CFG" / "QIX_UTI.xml"), catalogue);
}

TEST_F(UpdateCommandTest, UpdateKeyShowAndSet) {
  auto shown = Run({"update-key", "show"});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.output, "BaCr8MpymrxHMiL9hx2YGql6ZJopivhjd0TlCPB9p+M=\n");

  EXPECT_EQ(Run({"update-key", "set", "bm90IGEga2V5"}).exit_code, 1);
  EXPECT_EQ(Run({"update-key", "show"}).output, shown.output);

  const std::string key = TestUpdateTrust().public_key;
  EXPECT_EQ(Run({"update-key", "set", key}).exit_code, 0);
  EXPECT_EQ(Run({"update-key", "show"}).output, key + "\n");
  EXPECT_EQ(Run({"update-key"}).exit_code, 2);
}

}  // namespace
}  // namespace velmo
