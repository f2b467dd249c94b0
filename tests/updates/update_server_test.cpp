// Needs installed programs: 7z python3 openssl
// The update against the reference server on 127.0.0.1: a signed archive is applied, a
// refused or broken one changes nothing, text directives are shown, TLS is verified.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue/service_links.h"
#include "platform/process.h"
#include "update_fixture.h"
#include "updates/banner.h"
#include "updates/update_command.h"
#include "updates/update_request.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Extracts one member of the tools archive to stdout with 7z and returns its bytes. The '--' stops
// the archive path from being read as a switch. The first test relies on a missing member giving
// empty output.
std::string ToolsArchiveMember(const fs::path& archive, const std::string& member) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadHidden;
  return RunProcess({"7z", "e", "-so", "--", archive.string(), member}, options).output;
}

struct UpdateServerTest : UpdateFixture {
  // Points the fixture's home at this server, trusting the test CA by default, then runs the
  // update. The force flag and the catalogue versions decide the query the server records.
  UpdateCommandResult Update(const UpdateServer& server, bool force = false, bool trust_ca = true,
                             const std::vector<std::string>& versions = {"2026-12-01 10.00"}) {
    ConfigureUpdates(home, server.url(), trust_ca);
    return RunUpdateCommand(*ctx, versions, force, {});
  }
};

TEST_F(UpdateServerTest, SignedArchiveReplacesCatalogueTranslationsAndTools) {
  const auto members = FullUpdateMembers(work.path());
  const fs::path archive = Archive(members, TestUpdateTrust().signing_key);
  UpdateServer server({"--archive", archive.string()});
  // The tools archive starts without wget.exe, so finding it there later proves the update added
  // it.
  const auto old_wget = ToolsArchiveMember(home / "VELMO_1", "wget.exe");
  ASSERT_EQ(old_wget, "");

  auto result = Update(server);

  // On failure the refusal and the error are printed, showing why the update was not applied.
  ASSERT_EQ(result.outcome, UpdateCommandResult::kApplied) << result.answer.refusal << result.error;
  EXPECT_TRUE(result.answer.what.catalogue);
  EXPECT_TRUE(result.answer.what.languages);
  EXPECT_TRUE(result.answer.what.tools);
  EXPECT_FALSE(result.answer.what.derivates);
  EXPECT_EQ(ReadText(home / "CFG" / "QIX_UTI.xml"), members[0].content);
  EXPECT_EQ(ReadText(home / "languages" / "velmo.fr.po"), members[1].content);
  // The ".ex3" member arrives as an ".exe" member of the tools archive; the others are replaced.
  EXPECT_EQ(ToolsArchiveMember(home / "VELMO_1", "wget.exe"), "the new wget");
  EXPECT_EQ(ToolsArchiveMember(home / "VELMO_1", "menu.lst"), "the new menu.lst");
  EXPECT_EQ(ReadText(home / "CFG" / "banner.ini"), members[7].content);
  // Notes and messages are shown; rule files of regole/ and the notes are not kept.
  EXPECT_TRUE(ui.Reported("Update note line two"));
  EXPECT_TRUE(ui.Reported("Catalogue refreshed\r\nenjoy"));
  EXPECT_TRUE(ui.Reported(" ...VELMO updated!"));
  EXPECT_FALSE(fs::exists(home / "old-rules.xml"));
  EXPECT_FALSE(fs::exists(home / "log" / "notes.inc"));
  // No download, signature, staging folder or '.velmo-new' file may remain after a successful
  // apply.
  EXPECT_FALSE(fs::exists(home / "regole.zip"));
  EXPECT_FALSE(fs::exists(home / "regole.zip.sig"));
  EXPECT_FALSE(fs::exists(home / "update.stage"));
  for (const auto& entry : fs::recursive_directory_iterator(home))
    EXPECT_EQ(entry.path().filename().string().find(".velmo-new"), std::string::npos) << entry.path();
  // The recorded query holds the version compiled into the program and the single catalogue time,
  // converted to colon form.
  EXPECT_THAT(server.Requests(), HasSubstr("versione=" VELMO_VERSION "&ultimo_agg=2026-12-01 10:00:00"));
}

// One refused-archive case: its members, how the archive is signed or tampered with, and the text
// the refusal must contain.
struct Refusal {
  const char* name;
  std::vector<ZipMember> members;
  enum Signing { kUnsigned, kOtherKey, kTampered, kSigned } signing;
  const char* reason;
};

TEST_F(UpdateServerTest, RefusedArchivesChangeNothingAndSayWhy) {
  // The absolute member names a file under /tmp made unique with the process id, so it can be
  // checked for afterwards without meeting another run's file.
  const std::string absolute = "/tmp/velmo-update-absolute-" + std::to_string(::getpid()) + ".txt";
  // The first three cases test the signature. The rest are correctly signed and test members:
  // parent steps, an absolute path, symlinks, a symlinked folder used as a path prefix, and a
  // device node.
  const std::vector<Refusal> cases = {
      {"unsigned", {{"QIX/QIX_UTI.xml", "replaced"}}, Refusal::kUnsigned, "carries no signature"},
      {"other key", {{"QIX/QIX_UTI.xml", "replaced"}}, Refusal::kOtherKey, "does not match"},
      {"tampered", {{"QIX/QIX_UTI.xml", "replaced"}}, Refusal::kTampered, "does not match"},
      {"climbs out",
       {{"QIX/QIX_UTI.xml", "replaced"}, {"../../../velmo-escaped.txt", "escaped"}},
       Refusal::kSigned,
       "leaves its folder"},
      {"climbs out in a folder",
       {{"languages/../../velmo-escaped.txt", "escaped"}},
       Refusal::kSigned,
       "leaves its folder"},
      {"absolute", {{"QIX/QIX_UTI.xml", "replaced"}, {absolute, "escaped"}}, Refusal::kSigned, "absolute path"},
      {"link",
       {{"QIX/QIX_UTI.xml", "/etc/passwd", ZipMember::kSymlink}, {"languages/x.po", "replaced"}},
       Refusal::kSigned,
       "is a link"},
      {"link to a folder then a file through it",
       {{"escape", "../../..", ZipMember::kSymlink}, {"escape/velmo-escaped.txt", "escaped"}},
       Refusal::kSigned,
       "is a link"},
      {"device", {{"QIX/null", "", ZipMember::kDevice}}, Refusal::kSigned, "device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& trust = TestUpdateTrust();
    fs::path archive;
    switch (c.signing) {
      case Refusal::kUnsigned:
        archive = Archive(c.members, {});
        // Every case reuses update.zip, so a '.sig' left by an earlier signed case is removed and
        // the archive is served unsigned.
        fs::remove(archive.string() + ".sig");
        break;
      case Refusal::kOtherKey:
        archive = Archive(c.members, trust.other_signing_key);
        break;
      case Refusal::kTampered: {
        archive = Archive(c.members, trust.signing_key);
        // Another archive served with the first one's signature.
        const auto signature = ReadText(archive.string() + ".sig").value();
        auto members = c.members;
        // Changing the first member's content yields different archive bytes that still carry the
        // original signature.
        members[0].content += " and more";
        archive = Archive(members, {}, "tampered.zip");
        WriteText(archive.string() + ".sig", signature);
        break;
      }
      case Refusal::kSigned:
        archive = Archive(c.members, trust.signing_key);
        break;
    }
    UpdateServer server({"--archive", archive.string()});
    // Each case gets a new server, and home is pointed at its address before the snapshot is
    // taken, so the settings change is not counted as a difference.
    ConfigureUpdates(home, server.url());
    const auto before = SnapshotFolder(home);
    // Messages from earlier cases are cleared, so Showed sees only this case's refusal.
    ui.messages.clear();

    auto result = RunUpdateCommand(*ctx, {"2026-12-01 10.00"}, false, {});

    EXPECT_EQ(result.outcome, UpdateCommandResult::kRefused);
    EXPECT_THAT(result.answer.refusal, HasSubstr(c.reason));
    EXPECT_TRUE(ui.Showed(c.reason));
    // A refusal must leave home matching its snapshot and write nothing outside it: not at the
    // temporary root, not one level above it, and not at the absolute path.
    EXPECT_EQ(SnapshotFolder(home), before);
    EXPECT_FALSE(fs::exists(root.path() / "velmo-escaped.txt"));
    EXPECT_FALSE(fs::exists(fs::path(root.path()).parent_path() / "velmo-escaped.txt"));
    EXPECT_FALSE(fs::exists(absolute));
    // After each case the temporary root may hold nothing but home.
    std::vector<std::string> at_root;
    for (const auto& entry : fs::directory_iterator(root.path())) at_root.push_back(entry.path().filename());
    EXPECT_EQ(at_root, std::vector<std::string>{"home"});
  }
}

// The server answers with text lines. Each directive goes to its own channel: message boxes in
// order, the report, the numbered status history and the status label. None of them changes the
// catalogue.
TEST_F(UpdateServerTest, TextDirectivesAreShownNeverRun) {
  const fs::path marker = work.path() / "ran";
  const fs::path answer = work.path() / "answer.txt";
  WriteText(answer,
            "velmoshowmessage First sentence.@crlfSecond sentence.\r\n"
            "velmoerrore The server is resting\r\n"
            "velmoreportedit A line for the report\r\n"
            "velmostatusbar A status text\r\n"
            "$(touch " +
                marker.string() + ") velmoreportedit `touch " + marker.string() +
                "`\r\n"
                "nessun aggiornamento\r\n");
  // The test writes ISO.ini in CFG/ first, because the 'no update' answer is expected to remove
  // it.
  WriteText(home / "CFG" / "ISO.ini", "[ISO]\r\n");
  UpdateServer server({"--text", answer.string()});
  const auto catalogue = ReadText(home / "CFG" / "QIX_UTI.xml");

  auto result = Update(server);

  EXPECT_EQ(result.outcome, UpdateCommandResult::kText);
  EXPECT_TRUE(result.answer.no_update);
  ASSERT_GE(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].kind, MessageKind::Information);
  EXPECT_EQ(ui.messages[0].text, " First sentence.\r\nSecond sentence.");
  EXPECT_EQ(ui.messages[1].kind, MessageKind::Error);
  EXPECT_EQ(ui.messages[1].text, " The server is resting");
  EXPECT_TRUE(ui.Reported(" A line for the report"));
  // The text after velmoreportedit, backquotes included, is reported as plain text. The marker
  // file never appearing shows that neither substitution was run.
  EXPECT_TRUE(ui.Reported("`touch " + marker.string() + "`"));
  // Status texts enter the history with a '1| ' prefix.
  EXPECT_THAT(ui.status_history, ::testing::Contains("1| A status text"));
  EXPECT_EQ(ui.status_label, "no update available");
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(home / "regole.zip"));
  EXPECT_FALSE(fs::exists(home / "CFG" / "ISO.ini"));
  EXPECT_EQ(ReadText(home / "CFG" / "QIX_UTI.xml"), catalogue);
}

// Three runs against one text answer. A forced run sends the fallback time and leaves no marker. A
// normal run sends the latest of its versions and ignores the empty one. A run with no versions
// sends the fallback time again.
TEST_F(UpdateServerTest, ForcedRequestAsksForEverythingOnce) {
  const fs::path answer = work.path() / "answer.txt";
  WriteText(answer, "nessun aggiornamento\r\n");
  UpdateServer server({"--text", answer.string()});

  Update(server, /*force=*/true);
  EXPECT_FALSE(fs::exists(home / "CFG" / "ForceUpdate.txt"));
  Update(server, /*force=*/false, true, {"2026-11-02 08.15", "2026-12-01 10.00", ""});
  Update(server, false, true, {});

  EXPECT_EQ(server.Requests(), "versione=" VELMO_VERSION
                               "&ultimo_agg=2015-01-01 12.00\n"
                               "versione=" VELMO_VERSION
                               "&ultimo_agg=2026-12-01 10:00:00\n"
                               "versione=" VELMO_VERSION "&ultimo_agg=2015-01-01 12.00\n");
}

TEST_F(UpdateServerTest, ServerSaysWhetherTheCatalogueIsCurrent) {
  const fs::path archive = Archive(FullUpdateMembers(work.path()), TestUpdateTrust().signing_key);
  // The server is given its own catalogue date. A local version later than that date gets a 'no
  // update' text and changes nothing, while an earlier one gets the archive applied.
  UpdateServer server({"--archive", archive.string(), "--date", "2026-12-05 00:00:00"});
  ConfigureUpdates(home, server.url());
  const auto before = SnapshotFolder(home);

  auto current = Update(server, false, true, {"2026-12-06 10.00"});
  EXPECT_EQ(current.outcome, UpdateCommandResult::kText);
  EXPECT_TRUE(current.answer.no_update);
  EXPECT_EQ(SnapshotFolder(home), before);

  EXPECT_EQ(Update(server, false, true, {"2026-12-01 10.00"}).outcome, UpdateCommandResult::kApplied);
}

TEST_F(UpdateServerTest, UntrustedCertificatesAreRefused) {
  const fs::path archive = Archive(FullUpdateMembers(work.path()), TestUpdateTrust().signing_key);
  struct Case {
    const char* name;
    bool self_signed;
    bool trust_ca;
  };
  // A self-signed server certificate, or the test CA left untrusted, fails the TLS check before
  // any request is recorded, so the server's log stays empty and home is unchanged.
  for (const Case& c : {Case{"self-signed server", true, true}, Case{"test CA not trusted", false, false}}) {
    SCOPED_TRACE(c.name);
    UpdateServer server({"--archive", archive.string()}, c.self_signed);
    ConfigureUpdates(home, server.url(), c.trust_ca);
    const auto before = SnapshotFolder(home);
    auto result = RunUpdateCommand(*ctx, {}, false, {});
    EXPECT_EQ(result.outcome, UpdateCommandResult::kNoAnswer);
    EXPECT_THAT(result.error, HasSubstr("certificate"));
    EXPECT_EQ(SnapshotFolder(home), before);
    EXPECT_TRUE(server.Requests().empty());
  }
}

TEST_F(UpdateServerTest, InterruptedTransferLeavesEverythingAsItWas) {
  const fs::path archive = Archive(FullUpdateMembers(work.path()), TestUpdateTrust().signing_key);
  // The archive must be large enough for half of it to be a real cut.
  ASSERT_GT(fs::file_size(archive), 200u);
  // The server closes the connection after half the archive. The error names the closed transfer,
  // home is unchanged, and no partial download file is left behind.
  UpdateServer server({"--archive", archive.string(), "--cut-after", std::to_string(fs::file_size(archive) / 2)});
  ConfigureUpdates(home, server.url());
  const auto before = SnapshotFolder(home);

  auto result = RunUpdateCommand(*ctx, {}, false, {});

  EXPECT_EQ(result.outcome, UpdateCommandResult::kNoAnswer);
  EXPECT_THAT(result.error, HasSubstr("transfer closed"));
  EXPECT_EQ(SnapshotFolder(home), before);
  EXPECT_FALSE(fs::exists(home / "regole.zip.part"));
}

TEST_F(UpdateServerTest, PlainHttpAddressIsNeverAsked) {
  // An http address fails with an error mentioning https, and no server runs at that address.
  ConfigureUpdates(home, "http://127.0.0.1:9/qix/update");
  auto result = RunUpdateCommand(*ctx, {}, false, {});
  EXPECT_EQ(result.outcome, UpdateCommandResult::kNoAnswer);
  EXPECT_THAT(result.error, HasSubstr("https"));
}

// BuildCheck reads CFG/banner.ini. With the same build it asks and reports nothing. With a newer
// build it reports the changelog fetched from the server, asks once, and opens the download
// address only on a yes answer.
TEST_F(UpdateServerTest, NewerBuildShowsReleaseNotesAndOffersTheDownload) {
  WriteText(work.path() / "notes.txt", "Release 0.2.0\nFaster builds\n");
  const fs::path answer = work.path() / "answer.txt";
  WriteText(answer, "nessun aggiornamento\r\n");
  UpdateServer server({"--text", answer.string(), "--root", work.path().string()});
  ConfigureUpdates(home, server.url());
  ServiceLinks links;
  links.values["link_changelog"] = server.Address("notes.txt");
  links.values["link_download"] = "https://velmo.example.org/download/";
  std::vector<std::string> opened;
  // open only records each address instead of launching anything.
  auto open = [&](const std::string& url) { opened.push_back(url); };

  WriteText(home / "CFG" / "banner.ini", "[VELMO]\r\nBuild=100\r\nVersion=0.1.0\r\n");
  BuildCheck(*ctx, links, open);
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_TRUE(ui.report.empty());

  WriteText(home / "CFG" / "banner.ini", "[VELMO]\r\nBuild=200\r\nVersion=0.2.0\r\n");
  ui.answers = {true};
  auto banner = BuildCheck(*ctx, links, open);
  EXPECT_EQ(banner.version, "0.2.0");
  EXPECT_TRUE(ui.Reported("Faster builds"));
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].title, "Update available");
  EXPECT_EQ(ui.questions[0].text, "VELMO\n\rUpdate 0.2.0 is available. Do you want to download it?");
  EXPECT_EQ(opened, std::vector<std::string>{"https://velmo.example.org/download/"});

  // A 'no' answer opens nothing more, so opened still holds only the address from the earlier yes.
  ui.answers = {false};
  BuildCheck(*ctx, links, open);
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace velmo
