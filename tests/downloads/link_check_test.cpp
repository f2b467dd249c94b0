// Needs installed programs: wget python3 openssl
// Link checks against the loopback server: the single check and the full check with
// its report verifica_link.txt.

#include <gtest/gtest.h>

#include "downloads/download_fixture.h"
#include "downloads/link_check.h"

namespace velmo::test {
namespace {

// Fixture for both link checks. It adds a file to the served folder and a loopback server over
// that folder. Entry builds catalogue entries, and ReportLines reads back the report that the full
// check writes in home.
class LinkChecks : public QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    // 2 * 1048576 = 2097152 bytes. This is the size the single check must report for big.iso and
    // for the redirect that leads to it.
    std::ofstream(served / "big.iso", std::ios::binary) << std::string(2 * 1048576, 'b');
    // The file is written before the server starts. Each request the server answers is logged to
    // requests.log in the test's temporary folder.
    server = std::make_unique<LoopbackServer>(served, dir.path() / "requests.log");
  }
  // Only ID, Name and LinkDownload are set. Every other Software field keeps its default.
  Software Entry(const std::string& id, const std::string& name, const std::string& link) {
    Software s;
    s.ID = id;
    s.Name = name;
    s.LinkDownload = link;
    return s;
  }
  // Splits the report into lines and drops one trailing carriage return from each. The comparison
  // then holds whether the report ends its lines with CRLF or LF. The lone " " separator lines
  // stay as they are.
  std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(home / "verifica_link.txt"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  std::unique_ptr<LoopbackServer> server;
};

// Four paths: direct, redirected (the entry's link is rewritten to the final URL), served without
// a length (size 0) and missing (size -1).
TEST_F(LinkChecks, SingleCheckFollowsRedirectsAndTellsTheSize) {
  struct Case {
    std::string path;
    std::int64_t size;
    std::string link_after;
  };
  const Case cases[] = {{"big.iso", 2 * 1048576, server->Url("big.iso")},
                        {"redirect/big.iso", 2 * 1048576, server->Url("big.iso")},
                        {"nolength/big.iso", 0, server->Url("nolength/big.iso")},
                        {"none.iso", -1, server->Url("none.iso")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    LinkCheckJob check(*ctx, Entry("1", "Big one", server->Url(c.path)), true);
    // -2 differs from every expected size (2097152, 0, -1). If OnLinkChecked is never called, the
    // size check fails.
    std::int64_t told = -2;
    std::string link;
    // The true given to the constructor must come back as always_ask.
    check.OnLinkChecked = [&](std::int64_t size, const Software& entry, bool always_ask) {
      told = size;
      link = entry.LinkDownload;
      EXPECT_TRUE(always_ask);
    };
    check.Run();
    EXPECT_EQ(told, c.size);
    EXPECT_EQ(link, c.link_after);
    // The log of a link with a size is deleted.
    EXPECT_EQ(fs::exists(home / "tools" / "Bigone.txt"), c.size <= 0);
  }
}

// A link with a space gives exactly one message, and the size callback still fires. A link naming
// Parted Magic, even with %20 escapes, gets no callback at all.
TEST_F(LinkChecks, SpacesAreToldAndPartedMagicIsNotChecked) {
  LinkCheckJob spaced(*ctx, Entry("1", "Spaced", server->Url("big .iso")), false);
  std::vector<std::string> messages;
  bool told = false;
  spaced.OnMessage = [&](const std::string& text) { messages.push_back(text); };
  spaced.OnLinkChecked = [&](std::int64_t, const Software&, bool) { told = true; };
  spaced.Run();
  EXPECT_EQ(messages, std::vector<std::string>{"This link contain spaces"});
  EXPECT_TRUE(told);

  // told is cleared so that the first job's callback cannot pass this check.
  LinkCheckJob parted(*ctx, Entry("2", "Parted", server->Url("Parted%20Magic%20x.iso")), false);
  told = false;
  parted.OnLinkChecked = [&](std::int64_t, const Software&, bool) { told = true; };
  parted.Run();
  EXPECT_FALSE(told);
}

// The report heading counts every entry, so A3 with an empty link still makes "(3 ISOs)". Under
// each heading only broken and unknown-size links are written; good ones appear only in results.
// The empty useful list gets no heading. The label callback fires for all six entries, then once
// more with the closing line.
TEST_F(LinkChecks, FullCheckSortsLinksIntoTheReport) {
  lists.antivirus = {Entry("A1", "Good", server->Url("big.iso")), Entry("A2", "Gone", server->Url("gone.iso")),
                     Entry("A3", "NoLink", "")};
  lists.utility = {Entry("U1", "Moved", server->Url("redirect/big.iso"))};
  lists.linux = {Entry("L1", "Sizeless", server->Url("nolength/big.iso"))};
  // Useful software is empty: its section is left out. Extra has one.
  lists.extra = {Entry("E1", "Extra gone", server->Url("nothing.iso"))};
  // The order of the name/list pairs sets the order of the report sections and of results.
  CatalogueLinkCheck check(*ctx, {{"Antivirus", &lists.antivirus},
                                  {"Utility", &lists.utility},
                                  {"Linux", &lists.linux},
                                  {"Useful Softwares", &lists.useful},
                                  {"Extra", &lists.extra}});
  std::vector<std::string> numbers;
  check.OnLabelNumber = [&](const std::string& text) { numbers.push_back(text); };
  check.Run();
  // After a run that is not stopped, the marker file is gone.
  EXPECT_FALSE(check.stopped);
  EXPECT_FALSE(fs::exists(check.Marker()));
  const auto lines = ReportLines();
  const std::vector<std::string> expected = {
      "Please send a report of the broken links below to support@velmo.example by e-mail, thank you.", " ",
      "Check list of Antivirus (3 ISOs)", "A2 Gone broken link --> " + server->Url("gone.iso"),
      // What the server answered, under each broken link.
      "  the server answered HTTP 404 Not Found", " ", "Check list of Utility (1 ISOs)", " ",
      "Check list of Linux (1 ISOs)",
      "Sizeless: The server return unknown file size --> " + server->Url("nolength/big.iso") +
          " <-- it isn't an error due to VELMO",
      " ", "Check list of Extra (1 ISOs)", "E1 Extra gone broken link --> " + server->Url("nothing.iso"),
      "  the server answered HTTP 404 Not Found", " ", " "};
  EXPECT_EQ(lines, expected);
  // One result per non-empty list: Antivirus, Utility, Linux and Extra. Useful is skipped, so
  // index 2 is Linux.
  ASSERT_EQ(check.results.size(), 4u);
  EXPECT_EQ(check.results[0].good, std::vector<std::string>{"Good"});
  EXPECT_EQ(check.results[0].broken, std::vector<std::string>{"Gone"});
  EXPECT_EQ(check.results[1].good, std::vector<std::string>{"Moved"});
  EXPECT_EQ(check.results[2].unknown_size, std::vector<std::string>{"Sizeless"});
  // Labels read "k / n : Name", counted within each list.
  EXPECT_EQ(numbers.front(), "1 / 3 : Good");
  // Six entries, then the closing line.
  ASSERT_EQ(numbers.size(), 7u);
  EXPECT_EQ(numbers.back(), "Check status of link in verifica_link.txt");
}

// The label "2 / 3" arrives before A2 is checked, so A2 is still checked and reported. The check
// stops before A3 and before the next list, so neither Third nor Utility is in the report.
TEST_F(LinkChecks, RemovingTheMarkerStopsBeforeTheNextEntry) {
  lists.antivirus = {Entry("A1", "First", server->Url("gone1.iso")), Entry("A2", "Second", server->Url("gone2.iso")),
                     Entry("A3", "Third", server->Url("gone3.iso"))};
  CatalogueLinkCheck check(*ctx, {{"Antivirus", &lists.antivirus}, {"Utility", &lists.utility}});
  check.OnLabelNumber = [&](const std::string& text) {
    // rfind from position 0 matches only at the start of the text, so this is a prefix test.
    if (text.rfind("2 / 3", 0) == 0) check.RequestStop();
  };
  check.Run();
  EXPECT_TRUE(check.stopped);
  const std::string report = ReadFile(check.ReportFile());
  EXPECT_NE(report.find("A1 First broken link"), std::string::npos);
  EXPECT_NE(report.find("A2 Second broken link"), std::string::npos);
  EXPECT_EQ(report.find("Third"), std::string::npos);
  EXPECT_EQ(report.find("Utility"), std::string::npos);
}

}  // namespace
}  // namespace velmo::test
