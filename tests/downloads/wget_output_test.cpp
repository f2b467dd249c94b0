// The readers of wget's output, from captured output of wget 1.21 (LC_ALL=C).

#include <gtest/gtest.h>

#include "downloads/wget_command.h"
#include "downloads/wget_output.h"

namespace velmo {
namespace {

// One "Length:" line of wget, the total it must set and the SizeText built from that total.
struct LengthCase {
  const char* line;
  std::int64_t total;
  const char* size_text;
};

TEST(WgetOutput, LengthLineSetsTheTotalOnce) {
  const LengthCase cases[] = {
      {"Length: 3000000 (2.9M) [application/octet-stream]", 3000000, "2.86 Mb"},
      // A resumed download: the whole length comes first.
      {"Length: 3000000 (2.9M), 2000000 (1.9M) remaining [application/octet-stream]", 3000000, "2.86 Mb"},
      // Grouped digits (some locales) lose their separators.
      {"Length: 1,048,576 (1.0M) [application/x-iso9660-image]", 1048576, "1.00 Mb"},
      {"Length: unspecified [application/octet-stream]", 0, "0.00 b"},
      // The size glued to the colon.
      {"Length:1536 [text/plain]", 1536, "1.50 Kb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WgetProgress p;
    // A Length line counts as a progress line: ParseWgetLine returns true.
    EXPECT_TRUE(ParseWgetLine(c.line, p));
    EXPECT_EQ(p.total, c.total);
    EXPECT_EQ(p.SizeText, c.size_text);
    // Only the first Length line counts.
    ParseWgetLine("Length: 99999999 (95M)", p);
    EXPECT_EQ(p.total, c.total);
  }
}

// Before a Length line, total stays -1. Even a full dot line then returns false and fills no
// percent, because the time left needs a known total.
TEST(WgetOutput, LinesBeforeTheLengthChangeNothing) {
  WgetProgress p;
  for (const char* line :
       {"--2026-12-13 20:52:42--  http://127.0.0.1:35657/slow/f.bin", "HTTP request sent, awaiting response... 200 OK",
        "     0K .......... .......... .......... .......... ..........  1% 68.4M 0s"}) {
    EXPECT_FALSE(ParseWgetLine(line, p));
    EXPECT_EQ(p.total, -1);
    EXPECT_EQ(p.PercentText, "");
  }
}

// total is preset as if a Length line had been read. progress is what ParseWgetLine must return,
// and the three texts are what it must fill in.
struct DotCase {
  std::int64_t total;
  const char* line;
  bool progress;
  const char* percent;
  const char* speed;
  const char* time;
};

// The time left is worked out from the total and the percent, not taken from wget's estimate.
// Bytes left = total * (100 - percent) / 100, divided by WgetSpeedBytes of the speed. Example:
// 104857600 * 93 / 100 = 97517568 bytes at 1.20M (1048576 B/s) is 93 s, so "0:01:33", where wget
// says 80s. In the K case, 2000000 / 512000 = 3.9 s shows as 0:00:04. SpeedText is wget's speed
// with "B/s" added, and its comma is kept.
TEST(WgetOutput, DotLines) {
  const DotCase cases[] = {
      // 7% of 100 MiB at 1.20M: 93 MiB left at 1 MiB/s (the fraction is dropped).
      {104857600, "  7168K .......... .......... .......... .......... ..........  7% 1.20M 80s", true, "7", "1.20MB/s",
       "0:01:33"},
      {3000000, "    50K .......... .......... .......... .......... ..........  3% 8.50M 0s", true, "3", "8.50MB/s",
       "0:00:00"},
      // K unit: 2 000 000 bytes left at 500 KiB/s.
      {4000000, "  1950K .......... .......... .......... .......... .......... 50%  500K 4s", true, "50", "500KB/s",
       "0:00:04"},
      // Comma decimals round on their first digit: 1,7M counts as 2 MiB/s.
      {10485760 * 2, "  1000K .......... .......... .......... .......... .......... 50% 1,7M 5s", true, "50",
       "1,7MB/s", "0:00:05"},
      // A resumed download's skipped part is drawn with commas; still nine parts.
      {3000000, "   950K ,,,,,,,,,, ,,,,,,,,,, ,,,,,,.... .......... .......... 34% 38.7M 0s", true, "34", "38.7MB/s",
       "0:00:00"},
      // Under one unit per second the exact value serves: 1000 bytes left at 0.50K.
      {100000, "    97K .......... .......... .......... .......... .......... 99% 0.50K 2s", true, "99", "0.50KB/s",
       "0:00:02"},
      // The last line (fewer parts) and lines of an unknown length change nothing.
      {3000000, "  2900K .......... .......... ....                      100% 3.41M=0.8s", false, "", "", ""},
      {0, "     0K .......... .......... .......... .......... .......... 7.83M", false, "", "", ""},
  };
  // Each case starts from a fresh WgetProgress, so texts cannot carry over from an earlier line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WgetProgress p;
    p.total = c.total;
    EXPECT_EQ(ParseWgetLine(c.line, p), c.progress);
    EXPECT_EQ(p.PercentText, c.percent);
    EXPECT_EQ(p.SpeedText, c.speed);
    EXPECT_EQ(p.TimeLeftText, c.time);
  }
}

TEST(WgetOutput, SpeedBytes) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1.20M", 1048576}, {"523K", 523 * 1024}, {"1,4M", 1048576},         {"1,5M", 2 * 1048576},
      {"872", 872},       {"0.45K", 0},         {"246M", 246LL * 1048576}, {"", 0},
      {"abc", 0}};
  for (const auto& [text, bytes] : cases) EXPECT_EQ(WgetSpeedBytes(text), bytes) << text;
  EXPECT_DOUBLE_EQ(WgetSpeedValue("0.5K"), 512.0);
  EXPECT_DOUBLE_EQ(WgetSpeedValue("0,25M"), 262144.0);
}

// Captured spider output for a 302 answer. wget starts a second request at the Location target,
// and only that one carries the Length.
constexpr const char* kSpiderRedirect = R"(Spider mode enabled. Check if remote file exists.
--2026-12-13 20:52:43--  http://127.0.0.1:35657/redirect/f.bin
Connecting to 127.0.0.1:35657... connected.
HTTP request sent, awaiting response... 302 Found
Location: http://127.0.0.1:35657/f.bin [following]
Spider mode enabled. Check if remote file exists.
--2026-12-13 20:52:43--  http://127.0.0.1:35657/f.bin
Connecting to 127.0.0.1:35657... connected.
HTTP request sent, awaiting response... 200 OK
Length: 3000000 (2.9M) [application/octet-stream]
Remote file exists.
)";

// A 200 answer whose length wget reports as unspecified.
constexpr const char* kSpiderUnknown = R"(Spider mode enabled. Check if remote file exists.
--2026-12-13 20:52:43--  http://127.0.0.1:35657/nolength/f.bin
Connecting to 127.0.0.1:35657... connected.
HTTP request sent, awaiting response... 200 OK
Length: unspecified [application/octet-stream]
Remote file exists.
)";

// A 404 answer, after which wget reports the link as broken.
constexpr const char* kSpider404 = R"(Spider mode enabled. Check if remote file exists.
--2026-12-13 20:52:43--  http://127.0.0.1:35657/none.iso
Connecting to 127.0.0.1:35657... connected.
HTTP request sent, awaiting response... 404 Not Found
Remote file does not exist -- broken link!!!
)";

// A certificate error with CRLF line ends. No HTTP answer is ever received.
constexpr const char* kSpiderBadCertificate =
    "Spider mode enabled. Check if remote file exists.\r\n"
    "--2026-12-13 20:52:43--  https://127.0.0.1:4443/a.iso\r\n"
    "Connecting to 127.0.0.1:4443... connected.\r\n"
    "ERROR: The certificate of '127.0.0.1' is not trusted.\r\n";

// RemoteSize comes from the Length line: 3000000, or 0 with unknown_size set while the link still
// counts as good. following holds each Location target without the " [following]" suffix. A 404, a
// certificate error and an empty log all give -1, not good, and no redirects.
TEST(WgetOutput, SpiderLogs) {
  SpiderLog redirect = ReadSpiderLog(kSpiderRedirect);
  EXPECT_EQ(redirect.RemoteSize, 3000000);
  EXPECT_TRUE(redirect.good);
  EXPECT_FALSE(redirect.unknown_size);
  ASSERT_EQ(redirect.following.size(), 1u);
  EXPECT_EQ(redirect.following[0], "http://127.0.0.1:35657/f.bin");

  SpiderLog unknown = ReadSpiderLog(kSpiderUnknown);
  EXPECT_EQ(unknown.RemoteSize, 0);
  EXPECT_TRUE(unknown.unknown_size);
  EXPECT_TRUE(unknown.good);

  for (const char* log : {kSpider404, kSpiderBadCertificate, ""}) {
    SpiderLog broken = ReadSpiderLog(log);
    EXPECT_EQ(broken.RemoteSize, -1);
    EXPECT_FALSE(broken.good);
    EXPECT_TRUE(broken.following.empty());
  }
}

// FileNameFromLink takes the last path segment, drops the query and fragment, and keeps percent
// escapes as written. A trailing slash or ".." gives "download". HostOfLink drops the scheme, the
// user:password@ part and the port, and keeps IPv6 brackets.
TEST(WgetCommand, NamesAndHostsOfLinks) {
  const std::pair<const char*, const char*> names[] = {{"http://h/a/b/x.iso", "x.iso"},
                                                       {"https://h/x.iso?mirror=1#top", "x.iso"},
                                                       {"http://h/dir/", "download"},
                                                       {"http://h/..", "download"},
                                                       {"http://h/a%20b.iso", "a%20b.iso"}};
  for (const auto& [link, name] : names) EXPECT_EQ(FileNameFromLink(link), name) << link;
  const std::pair<const char*, const char*> hosts[] = {{"https://127.0.0.1:8443/a.iso", "127.0.0.1"},
                                                       {"http://user:pw@mirror.example/x", "mirror.example"},
                                                       {"https://[::1]:8443/x", "[::1]"},
                                                       {"ftp://host.example", "host.example"}};
  for (const auto& [link, host] : hosts) EXPECT_EQ(HostOfLink(link), host) << link;
}

// Carriage returns and line feeds are removed from the password, so it cannot begin a new wgetrc
// line. The text after them becomes part of the password value, not a setting.
TEST(WgetCommand, ProxyLoginCannotAddSettings) {
  EXPECT_EQ(ProxyWgetrc("me", "se\ncret\r\ncheck_certificate = off"),
            "use_proxy = on\nproxy_user = me\nproxy_password = secretcheck_certificate = off\n");
}

// Exit code and merged output of wget, the link and proxy it used, and the cause text expected
// back.
struct FailureCase {
  int exit_code;
  const char* output;
  const char* link;
  const char* proxy;
  const char* failure;
};

// Exit 0 gives an empty cause. The cause is taken from the output before the exit code. Names come
// from wget's messages: a failed resolve of the proxy's host says "proxy name". A "Connecting to"
// address equal to the proxy is called the proxy. A hostname form uses the name and the port after
// "|address|:". A read-error timeout names the link's host with its default port: https gives 443.
// After a redirect, the last HTTP answer is the one reported. A 407 names the proxy. Exit 5 is the
// certificate and exit 6 is the login. Anything unrecognised falls back to the bare exit code.
TEST(WgetOutput, FailureNamesItsCause) {
  const FailureCase cases[] = {
      {0, "", "http://127.0.0.1:8080/a.iso", "", ""},
      {4,
       "--2026-12-15 01:04:03--  http://nosuch.invalid/a.iso\n"
       "Resolving nosuch.invalid (nosuch.invalid)... failed: Name or service not known.\n"
       "wget: unable to resolve host address 'nosuch.invalid'\n",
       "http://nosuch.invalid/a.iso", "", "the name nosuch.invalid could not be resolved (DNS)"},
      {4, "wget: unable to resolve host address 'mirror.lan'\n", "http://mirror.lan/a.iso", "",
       "the name mirror.lan could not be resolved (DNS)"},
      {4, "Resolving proxy.lan (proxy.lan)... failed: Name or service not known.\n", "https://x.org/a.iso",
       "proxy.lan:3128", "the proxy name proxy.lan could not be resolved (DNS)"},
      {4,
       "Spider mode enabled. Check if remote file exists.\n--2026-12-15 01:04:03--  http://127.0.0.1:9/a.iso\n"
       "Connecting to 127.0.0.1:9... failed: Connection refused.\n",
       "http://127.0.0.1:9/a.iso", "", "connection refused by 127.0.0.1:9"},
      {4, "Connecting to dl.example.org (dl.example.org)|192.0.2.7|:443... failed: Connection refused.\r\n",
       "https://dl.example.org/a.iso", "", "connection refused by dl.example.org:443"},
      // The address that refused is the proxy's.
      {4,
       "--2026-12-15 01:04:03--  https://127.0.0.1:5/a.iso\nConnecting to 127.0.0.1:9... failed: Connection refused.\n",
       "https://127.0.0.1:5/a.iso", "127.0.0.1:9", "connection refused by the proxy 127.0.0.1:9"},
      {4, "Connecting to 192.0.2.1:80... failed: Connection timed out.\n", "http://192.0.2.1/a.iso", "",
       "192.0.2.1:80 did not answer (timeout)"},
      {4, "Connecting to 10.0.0.1:3128... failed: Connection timed out.\n", "http://x.org/a.iso", "10.0.0.1:3128",
       "the proxy 10.0.0.1:3128 did not answer (timeout)"},
      {4, "Connecting to 10.9.9.9:80... failed: No route to host.\n", "http://10.9.9.9/a.iso", "",
       "10.9.9.9:80 cannot be reached: No route to host"},
      {4,
       "HTTP request sent, awaiting response... 200 OK\nRead error at byte 1024/2048 (Connection timed out). "
       "Retrying.\n",
       "https://x.org/a.iso", "", "x.org:443 did not answer (timeout)"},
      {4, "Read error (Connection reset by peer) in headers.\n", "http://x.org:8080/a.iso", "",
       "the connection to x.org:8080 broke: Connection reset by peer"},
      {8,
       "HTTP request sent, awaiting response... 302 Found\nLocation: http://x.org/b.iso [following]\n"
       "HTTP request sent, awaiting response... 404 Not Found\n2026-12-15 01:04:03 ERROR 404: Not Found.\n",
       "http://x.org/a.iso", "", "the server answered HTTP 404 Not Found"},
      {8,
       "Connecting to 127.0.0.1:3128... connected.\nProxy request sent, awaiting response... 407 Proxy "
       "Authentication Required\n2026-12-15 01:07:04 ERROR 407: Proxy Authentication Required.\n",
       "http://127.0.0.1:8080/a.iso", "127.0.0.1:3128",
       "the proxy 127.0.0.1:3128 answered HTTP 407 Proxy Authentication Required"},
      {4,
       "Connecting to 127.0.0.1:3128... connected.\n"
       "Proxy tunneling failed: Proxy Authentication RequiredUnable to establish SSL connection.\n",
       "https://127.0.0.1:8443/a.iso", "127.0.0.1:3128",
       "the proxy 127.0.0.1:3128 answered HTTP Proxy Authentication Required"},
      {5, "ERROR: cannot verify 127.0.0.1's certificate, issued by 'CN=nobody':\n", "https://127.0.0.1:8443/a.iso", "",
       "The certificate of 127.0.0.1 could not be verified: the download was refused"},
      {4, "Connecting to 127.0.0.1:8443... connected.\nUnable to establish SSL connection.\n",
       "https://127.0.0.1:8443/a.iso", "", "the TLS connection to 127.0.0.1:8443 failed"},
      {6, "Username/Password Authentication Failed.\n", "http://x.org/a.iso", "",
       "the login was refused (wget exit code 6)"},
      {3, "Cannot write to '/full/a.iso.temp' (No space left on device).\n", "http://x.org/a.iso", "",
       "wget ended with exit code 3"},
  };
  // The output is traced so that a failing case shows which wget text it came from.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(WgetFailure(c.exit_code, c.output, c.link, c.proxy), c.failure);
  }
}

}  // namespace
}  // namespace velmo
