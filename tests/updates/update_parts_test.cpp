// The pure parts of the update: the archive listing and its member checks, the server's
// directives, the last-update time and the query, signatures, the banner.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scripted_ui.h"
#include "update_fixture.h"
#include "updates/banner.h"
#include "updates/process_update.h"
#include "updates/signature.h"
#include "updates/update_archive.h"
#include "updates/update_command.h"
#include "updates/update_request.h"
#include "updates/update_settings.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Captured from "7z l -slt" of 7-Zip 26 on a zip made by Python's zipfile.
constexpr const char* kListing = R"(
7-Zip [64] 26.02 : Copyright (c) 1999-2026 Igor Pavlov : 2026-06-25

Scanning the drive for archives:
1 file, 812 bytes (1 KiB)

Listing archive: t.zip

--
Path = t.zip
Type = zip
Physical Size = 812

----------
Path = QIX/QIX.xml
Folder = -
Size = 3
Attributes = V 01800000 0rw-------
Host OS = Unix

Path = ../evil.txt
Folder = -
Attributes = V 01800000 -rw-------
Host OS = Unix

Path = link
Folder = -
Attributes =  lrwxrwxrwx
Host OS = Unix

Path = dev
Folder = -
Attributes =  crw-rw-rw-

Path = dir
Folder = +
Attributes = D drwxr-xr-x

Path = win\file.txt
Folder = -
Attributes = A

Path = tar-link
Folder = -
Symbolic Link = /etc
)";

// Parses the captured listing into its members in listing order, then checks each member's path,
// folder flag and the refusal reason UnsafeMemberReason gives for it.
TEST(UpdateArchiveListing, MembersAndTheirVerdicts) {
  auto members = ParseTechnicalListing(kListing);
  // The block with Path = t.zip describes the archive itself and is not counted, so the seven
  // members start at QIX/QIX.xml.
  ASSERT_EQ(members.size(), 7u);
  struct Expect {
    const char* path;
    bool folder;
    const char* reason;  // nullptr: safe
  };
  // The verdicts follow the fields: a parent step gives 'leaves its folder', an 'l' mode or a
  // Symbolic Link field gives 'is a link', and a 'c' mode gives 'device'. A folder and a backslash
  // path with attribute 'A' get no reason.
  const Expect expected[] = {{"QIX/QIX.xml", false, nullptr}, {"../evil.txt", false, "leaves its folder"},
                             {"link", false, "is a link"},    {"dev", false, "device"},
                             {"dir", true, nullptr},          {"win\\file.txt", false, nullptr},
                             {"tar-link", false, "is a link"}};
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(members[i].path);
    EXPECT_EQ(members[i].path, expected[i].path);
    EXPECT_EQ(members[i].folder, expected[i].folder);
    // A reason is returned only for a member to refuse; an empty optional means the member passes.
    auto reason = UnsafeMemberReason(members[i]);
    if (expected[i].reason)
      EXPECT_THAT(reason.value_or(""), ::testing::HasSubstr(expected[i].reason));
    else
      EXPECT_FALSE(reason) << *reason;
  }
}

// Each path is checked with the plain attribute 'A', so only the path rules decide. A '..' segment
// behind either slash kind is refused, and so are a leading slash or backslash, a drive prefix and
// the empty path, while dots inside a name, '...' and a hidden name pass.
TEST(UpdateArchiveListing, PathsThatLeaveTheFolder) {
  const struct {
    const char* path;
    bool safe;
  } cases[] = {{"a/b/c.txt", true},  {"a..b/..c", true},      {"..", false},
               {"a/../b", false},    {"a\\..\\..\\b", false}, {"/etc/passwd", false},
               {"\\windows", false}, {"C:evil", false},       {"", false},
               {"a/..", false},      {"...", true},           {"a/.hidden", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(!UnsafeMemberReason({c.path, false, "A"}).has_value(), c.safe);
  }
}

// The text after each directive word keeps its leading space, and each '@crlf' becomes CR LF. Both
// 'nessun' phrases mean no update, while any other line, a shell command or an empty line
// included, gives kNone with empty text.
TEST(UpdateDirectives, EachWordAndItsText) {
  const struct {
    const char* line;
    UpdateDirective::Kind kind;
    const char* text;
  } cases[] = {
      {"velmoerrore Down for maintenance", UpdateDirective::kError, " Down for maintenance"},
      {"velmoshowmessage One.@crlfTwo.", UpdateDirective::kShowMessage, " One.\r\nTwo."},
      {"velmoreportedit a@crlfb@crlf", UpdateDirective::kReportEdit, " a\r\nb\r\n"},
      {"velmostatusbar 3 new images", UpdateDirective::kStatusBar, " 3 new images"},
      {"nessun aggiornamento", UpdateDirective::kNoUpdate, ""},
      {"nessun software VELMO_1 da aggiornare", UpdateDirective::kNoUpdate, ""},
      {"rm -rf /", UpdateDirective::kNone, ""},
      {"", UpdateDirective::kNone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto d = ParseUpdateDirective(c.line);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.text, c.text);
  }
}

TEST(UpdateRequest, CatalogueVersionsAsTimes) {
  // A version in 'YYYY-MM-DD HH.MM' form becomes 'YYYY-MM-DD HH:MM:00'. A missing time, a colon in
  // place of the dot, a one-digit month or a non-digit minute gives an empty string.
  EXPECT_EQ(CatalogueVersionTime("2026-12-01 10.30"), "2026-12-01 10:30:00");
  for (const char* bad : {"", "2026-12-01", "2026-12-01 10:30", "2026-1-01 10.30", "2026-12-01 10.3x"})
    EXPECT_EQ(CatalogueVersionTime(bad), "") << bad;
  // The filter drops every character outside its permitted set. Here the newline, angle brackets,
  // quotes, percent, semicolon and bar go, while letters, digits, '=', '&', '.', '-', ':' and
  // spaces stay.
  EXPECT_EQ(PermittedQueryText("versione=1.0&ultimo_agg=2026-12-01 10:30:00\n<script>'\"%;|"),
            "versione=1.0&ultimo_agg=2026-12-01 10:30:00script");
  // With kNoLastUpdate the query carries that fixed fallback time as it stands, with a dot and not
  // the colon form.
  EXPECT_EQ(UpdateQuery("0.1.0", kNoLastUpdate), "versione=0.1.0&ultimo_agg=2015-01-01 12.00");
}

TEST(UpdateRequest, LastUpdateTimeAndTheForceMarker) {
  TempDir home;
  fs::create_directories(home.path() / "CFG");
  ScriptedUi ui;
  AppContext ctx(home.path(), ui);
  // The latest well-formed version wins and 'junk' is ignored. An empty list gives kNoLastUpdate.
  EXPECT_EQ(LastUpdateTime(ctx, {"2026-11-02 08.15", "2026-12-01 10.00", "junk"}), "2026-12-01 10:00:00");
  EXPECT_EQ(LastUpdateTime(ctx, {}), kNoLastUpdate);
  // The force marker in CFG/ makes the next call return kNoLastUpdate and deletes the marker, so
  // the call after it returns the real time again.
  WriteText(home.path() / "CFG" / kForceUpdateFile, "");
  EXPECT_EQ(LastUpdateTime(ctx, {"2026-12-01 10.00"}), kNoLastUpdate);
  EXPECT_FALSE(fs::exists(home.path() / "CFG" / kForceUpdateFile));
  EXPECT_EQ(LastUpdateTime(ctx, {"2026-12-01 10.00"}), "2026-12-01 10:00:00");
}

// Signs the file with the test key, then checks each SignatureCheck outcome in turn: an empty
// signature, base64 text that is no valid signature, a refused key, a different accepted key, a
// missing file, and finally changed content.
TEST(UpdateSignature, VerifiesOnlyTheSignedBytesUnderTheTrustedKey) {
  TempDir dir;
  const auto& trust = TestUpdateTrust();
  const fs::path file = dir.path() / "update.zip";
  WriteText(file, "archive bytes");
  SignUpdate(file, trust.signing_key);
  // SignUpdate leaves the signature beside the file, under the same name with '.sig' added.
  const std::string signature = ReadText(file.string() + ".sig").value();
  EXPECT_EQ(VerifyFileSignature(file, signature, trust.public_key), SignatureCheck::kValid);
  EXPECT_EQ(VerifyFileSignature(file, "", trust.public_key), SignatureCheck::kMissing);
  EXPECT_EQ(VerifyFileSignature(file, "bm90IGEgc2lnbmF0dXJl", trust.public_key), SignatureCheck::kMalformed);
  EXPECT_EQ(VerifyFileSignature(file, signature, "c2hvcnQ="), SignatureCheck::kBadKey);
  EXPECT_EQ(VerifyFileSignature(file, signature, kMakerUpdatePublicKey), SignatureCheck::kInvalid);
  EXPECT_EQ(VerifyFileSignature(dir.path() / "missing", signature, trust.public_key), SignatureCheck::kUnreadable);
  // Appending one character to the signed content must make the same signature invalid.
  WriteText(file, "archive bytes!");
  EXPECT_EQ(VerifyFileSignature(file, signature, trust.public_key), SignatureCheck::kInvalid);
}

TEST(UpdateSignature, Base64AndKeys) {
  EXPECT_EQ(DecodeBase64("aGVsbG8="), "hello");
  // Decoding ignores surrounding whitespace but needs full padding: it fails without the trailing
  // '=' and fails on a '*'.
  EXPECT_EQ(DecodeBase64(" aGVsbG8h\n"), "hello!");
  EXPECT_EQ(DecodeBase64("aGk="), "hi");
  EXPECT_FALSE(DecodeBase64("aGVsbG8"));
  EXPECT_FALSE(DecodeBase64("aGV*bG8="));
  EXPECT_EQ(EncodeBase64("hello"), "aGVsbG8=");
  EXPECT_TRUE(IsUpdatePublicKey(kMakerUpdatePublicKey));
  EXPECT_TRUE(IsUpdatePublicKey(TestUpdateTrust().public_key));
  // A 31-byte value encoded as base64 is not accepted as a key, and neither is the empty string.
  EXPECT_FALSE(IsUpdatePublicKey(EncodeBase64(std::string(31, 'k'))));
  EXPECT_FALSE(IsUpdatePublicKey(""));
}

// With no Update settings, the maker's key is the default and the server and CA file are empty.
// WriteUpdatePublicKey rejects text that is not a key and leaves the stored key as it was, but
// accepts a valid key once its surrounding whitespace is trimmed.
TEST(UpdateSettingsStore, DefaultsAndAValidatedKey) {
  TempDir home;
  fs::create_directories(home.path() / "CFG");
  ScriptedUi ui;
  AppContext ctx(home.path(), ui);
  auto s = ReadUpdateSettings(ctx);
  EXPECT_EQ(s.public_key, kMakerUpdatePublicKey);
  // No update server of the program's own yet: none unless the settings name one.
  EXPECT_EQ(s.server, "");
  EXPECT_FALSE(HasUpdateServer(ctx));
  EXPECT_EQ(s.ca_file, "");
  EXPECT_FALSE(WriteUpdatePublicKey(ctx, "not a key"));
  EXPECT_EQ(ReadUpdateSettings(ctx).public_key, kMakerUpdatePublicKey);
  EXPECT_TRUE(WriteUpdatePublicKey(ctx, " " + TestUpdateTrust().public_key + "\n"));
  EXPECT_EQ(ReadUpdateSettings(ctx).public_key, TestUpdateTrust().public_key);
}

TEST(UpdateSettingsStore, WithoutAServerTheCommandSaysSoAndAsksNobody) {
  TempDir home;
  fs::create_directories(home.path() / "CFG");
  ScriptedUi ui;
  AppContext ctx(home.path(), ui);
  // Both a plain run and a forced run stop with no server configured. Each puts the same message
  // in the activity panel, and even the forced run leaves no ForceUpdate.txt marker behind.
  for (bool force : {false, true}) {
    UpdateCommandResult result = RunUpdateCommand(ctx, {"2026-12-01 10.00"}, force, {});
    EXPECT_EQ(result.outcome, UpdateCommandResult::kNoAnswer) << force;
    EXPECT_EQ(result.error, "No update server is configured: there is nowhere to look for updates.") << force;
    EXPECT_EQ(ui.status[kPanelActivity], result.error) << force;
    EXPECT_FALSE(fs::exists(ctx.cfg() / "ForceUpdate.txt")) << force;
  }
  EXPECT_EQ(ui.status_label, "No update server is configured: there is nowhere to look for updates.");
  // A server named in the settings is asked again.
  ctx.settings.WriteString("Update", "Server", "https://127.0.0.1:9/update");
  // Once the Server setting is written, HasUpdateServer sees it and ReadUpdateSettings returns it
  // unchanged.
  EXPECT_TRUE(HasUpdateServer(ctx));
  EXPECT_EQ(ReadUpdateSettings(ctx).server, "https://127.0.0.1:9/update");
}

// A missing file reads with exists false. Empty keys such as ColoreSfondo= and Width= fall back to
// defaults. Label 2's FontStyle sets bold and underline but not italic, and label 1, absent from
// the file, stays visible.
TEST(Banner, ReadWithDefaultsAndTheBuildCheck) {
  TempDir dir;
  const fs::path ini = dir.path() / "banner.ini";
  EXPECT_FALSE(ReadBanner(ini).exists);
  WriteText(ini,
            "[VELMO]\r\nBuild=100\r\nVersion=0.1.0\r\n[Banner]\r\nBannerVisible=False\r\nColoreSfondo=\r\n"
            "[Label2]\r\nvisible=False\r\nTop=20\r\nWidth=\r\nFontStyle=fsBold,fsUnderline\r\n"
            "LabelAlignment=taCenter\r\nCaption=New images\r\nhttp=see https://velmo.example.org/news now\r\n");
  auto banner = ReadBanner(ini);
  EXPECT_TRUE(banner.exists);
  EXPECT_FALSE(banner.visible);
  EXPECT_EQ(banner.background, "$008B5D48");
  const BannerLabel& two = banner.labels[1];
  EXPECT_FALSE(two.visible);
  EXPECT_EQ(two.top, 20);
  EXPECT_EQ(two.width, 245);
  EXPECT_EQ(two.height, 15);
  EXPECT_EQ(two.left, 5);
  EXPECT_EQ(two.font_height, 10);
  EXPECT_EQ(two.font_color, "clWhite");
  EXPECT_TRUE(two.bold);
  EXPECT_TRUE(two.underline);
  EXPECT_FALSE(two.italic);
  EXPECT_EQ(two.alignment, "taCenter");
  EXPECT_EQ(two.caption, "New images");
  EXPECT_TRUE(banner.labels[0].visible);

  // The same build offers nothing; a later one does.
  EXPECT_EQ(ProgramBuild("0.1.0"), 100);
  // ProgramBuild maps the program version to build 100, equal to Build=100, so nothing newer is
  // offered. An older program version sees build 100 as newer, while a non-numeric build such as
  // '10x' never counts as newer.
  EXPECT_FALSE(NewerBuildAvailable(banner, "0.1.0"));
  EXPECT_TRUE(NewerBuildAvailable(banner, "0.0.9"));
  banner.build = "10x";
  EXPECT_FALSE(NewerBuildAvailable(banner, "0.0.9"));
}

TEST(Banner, LinksAndColours) {
  const std::string site = "https://velmo.example.org/";
  EXPECT_EQ(BannerLinkAddress("see https://velmo.example.org/news now", site, "0.1.0"),
            "https://velmo.example.org/news?utm_source=app_0.1.0");
  EXPECT_EQ(BannerLinkAddress("www.velmo.example.org", site, "0.1.0"), "www.velmo.example.org?utm_source=app_0.1.0");
  EXPECT_EQ(BannerLinkAddress("https://other.example.net/x", site, "0.1.0"), "https://other.example.net/x");
  EXPECT_EQ(BannerLinkAddress("no address here", site, "0.1.0"), "");
  // A '$' value is read as hex with its last three bytes reversed, so 8B 5D 48 becomes 0x485D8B.
  // Colour names match regardless of case. A bad hex digit or an unknown name gives an empty
  // optional.
  EXPECT_EQ(BannerColour("$008B5D48"), 0x485D8Bu);
  EXPECT_EQ(BannerColour("clWhite"), 0xFFFFFFu);
  EXPECT_EQ(BannerColour("clred"), 0xFF0000u);
  EXPECT_FALSE(BannerColour("$00GG0000"));
  EXPECT_FALSE(BannerColour("chartreuse"));
}

}  // namespace
}  // namespace velmo
