// Needs installed programs: 7z python3 openssl
// velmo-cli update and update-key against the reference update server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/context.h"
#include "app/proxy_secret.h"
#include "downloads/download_fixture.h"
#include "support/program_folder.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"
#include "support/update_server.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each test gets a fresh program home, laid out before any run, plus a separate work folder for
// the archives it serves. ReadMerged joins stdout and stderr into one output, so messages from
// either can be matched.
struct UpdateCommandTest : ::testing::Test {
  TempDir home;
  TempDir work;
  void SetUp() override { MakeProgramFolder(home.path()); }
  ProcessResult Run(std::vector<std::string> args) {
    return RunVelmoCli(home.path(), std::move(args), LaunchMode::ReadMerged);
  }
};

// Builds an update the client should accept. It takes the source catalogue, gives its root a newer
// date and adds one software entry. The result is enciphered, zipped under QIX/, signed with the
// test trust's key, and served with the same date.
TEST_F(UpdateCommandTest, SignedUpdateBringsNewEntriesIntoTheList) {
  // A Utility catalogue with one more entry, served signed.
  std::string plain = ReadText(fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue" / "QIX_UTI.xml").value();
  const std::string root = "<catalogue date=\"2026-12-01-10:00\">";
  // Guards the replace below, which would otherwise be given npos as its position.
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
  // Points the home's update settings at the local server, whose url exists only once it has
  // started.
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
  // The second request sends, as its last-update stamp, the date taken from the applied update, so
  // the server has nothing newer to offer.
  EXPECT_THAT(server.Requests(), HasSubstr("ultimo_agg=2026-12-10 09:00:00"));

  // --force asks for everything again.
  auto forced = Run({"update", "--force"});
  EXPECT_EQ(forced.exit_code, 0) << forced.output;
  // --force sends a fixed old stamp instead of the stored one, so the server treats the catalogue
  // as never updated.
  EXPECT_THAT(server.Requests(), HasSubstr("ultimo_agg=2015-01-01 12.00"));
}

// An unsigned archive is refused with exit code 1 and a reason, and the stored catalogue is left
// as it was.
TEST_F(UpdateCommandTest, UnsignedUpdateFailsAndSaysWhy) {
  const fs::path zip = work.path() / "update.zip";
  MakeZip(zip, {{"QIX/QIX_UTI.xml", "replaced"}});
  UpdateServer server({"--archive", zip.string()});
  ConfigureUpdates(home.path(), server.url());
  // Read before the run, so the final comparison catches any write. ReadText yields an optional,
  // so a file missing both before and after also compares equal.
  const auto catalogue = ReadText(home.path() / "CFG" / "QIX_UTI.xml");

  auto update = Run({"update"});
  EXPECT_EQ(update.exit_code, 1);
  EXPECT_THAT(update.output, HasSubstr("carries no signature"));
  EXPECT_EQ(ReadText(home.path() / "CFG" / "QIX_UTI.xml"), catalogue);
}

// The request goes straight to the server though ping fails (a ping on PATH that always
// fails, as where ICMP is dropped), through the proxy of https_proxy or HTTPS_PROXY, with
// the settings' login when Download/proxy is on.
TEST_F(UpdateCommandTest, RequestGoesThroughTheProxyWithoutPing) {
  // The server answers every request with this fixed text, which the client reports as "no update
  // available".
  WriteText(work.path() / "answer.txt", "nessun aggiornamento\r\n");
  UpdateServer server({"--text", (work.path() / "answer.txt").string()});
  ConfigureUpdates(home.path(), server.url());
  const fs::path bin = work.path() / "bin";
  fs::create_directories(bin);
  // A ping that always fails, placed first on PATH below.
  WriteScript(bin, "ping", "exit 1");
  const char* path = getenv("PATH");
  std::string authority = server.url().substr(server.url().find("://") + 3);  // "127.0.0.1:port/..."
  authority.erase(authority.find('/'));
  const std::string connect = "CONNECT " + authority;

  struct Case {
    const char* variable;
    bool login;  // Download/proxy on with a user and a password; the proxy asks for them
  };
  // The three cases are the lower-case and upper-case variable without login, then the lower-case
  // one with a stored login that the proxy requires.
  for (const Case c : {Case{"https_proxy", false}, Case{"HTTPS_PROXY", false}, Case{"https_proxy", true}}) {
    SCOPED_TRACE(std::string(c.variable) + (c.login ? " with the login" : ""));
    const fs::path proxy_log = work.path() / "proxy.log";
    // Removing the previous log keeps one case's CONNECT line from satisfying the next case's
    // check.
    fs::remove(proxy_log);
    test::LoopbackProxy proxy(proxy_log, c.login ? "alice:s3cret-pass" : "");
    {
      ScriptedUi ui;
      AppContext ctx(home.path(), ui);
      // Without a login, proxy is written off and the user and password empty, which undoes what
      // the previous case stored. The scope ends before velmo-cli starts.
      ctx.settings.WriteBool("Download", "proxy", c.login);
      ctx.settings.WriteString("Download", "proxy_user", c.login ? "alice" : "");
      ASSERT_TRUE(WriteProxyPassword(ctx, c.login ? "s3cret-pass" : ""));
    }
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    options.timeout_ms = 120000;
    // Every proxy variable is set empty so that only the one under test, filled in just below,
    // reaches velmo-cli.
    options.env = {{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")},
                   {"http_proxy", ""},
                   {"https_proxy", ""},
                   {"HTTPS_PROXY", ""},
                   {"no_proxy", ""},
                   {"NO_PROXY", ""}};
    for (auto& [name, value] : options.env)
      if (name == c.variable) value = proxy.Address();
    const ProcessResult update = RunProcess(
        {(fs::path(VELMO_HOME_DIR) / "velmo-cli").string(), "--home", home.path().string(), "update"}, options);
    EXPECT_EQ(update.exit_code, 0) << update.output;
    EXPECT_THAT(update.output, HasSubstr("no update available"));
    // The proxy logs the user it received, or "-" when none was sent.
    EXPECT_THAT(test::ReadFile(proxy_log), HasSubstr(connect + (c.login ? " login=alice" : " login=-")));
    // The password reaches the proxy only.
    EXPECT_THAT(update.output, ::testing::Not(HasSubstr("s3cret-pass")));
    // Every file in the home's log folder is searched as well as the console output.
    for (const auto& file : fs::directory_iterator(home.path() / "log"))
      EXPECT_THAT(test::ReadFile(file.path()), ::testing::Not(HasSubstr("s3cret-pass"))) << file.path();
  }
}

TEST_F(UpdateCommandTest, UpdateKeyShowAndSet) {
  auto shown = Run({"update-key", "show"});
  EXPECT_EQ(shown.exit_code, 0);
  // The key present in a fresh home, printed as one line.
  EXPECT_EQ(shown.output, "BaCr8MpymrxHMiL9hx2YGql6ZJopivhjd0TlCPB9p+M=\n");

  // A value that is not an acceptable key exits 1 and leaves the shown key unchanged.
  EXPECT_EQ(Run({"update-key", "set", "bm90IGEga2V5"}).exit_code, 1);
  EXPECT_EQ(Run({"update-key", "show"}).output, shown.output);

  const std::string key = TestUpdateTrust().public_key;
  EXPECT_EQ(Run({"update-key", "set", key}).exit_code, 0);
  EXPECT_EQ(Run({"update-key", "show"}).output, key + "\n");
  // update-key without a subcommand is a usage error, exit code 2.
  EXPECT_EQ(Run({"update-key"}).exit_code, 2);
}

}  // namespace
}  // namespace velmo
