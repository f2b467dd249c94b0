// The readers of wget's output, from captured output of wget 1.21 (LC_ALL=C).

#include <gtest/gtest.h>

#include "downloads/wget_command.h"
#include "downloads/wget_output.h"

namespace velmo {
namespace {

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
    EXPECT_TRUE(ParseWgetLine(c.line, p));
    EXPECT_EQ(p.total, c.total);
    EXPECT_EQ(p.SizeText, c.size_text);
    // Only the first Length line counts.
    ParseWgetLine("Length: 99999999 (95M)", p);
    EXPECT_EQ(p.total, c.total);
  }
}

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

struct DotCase {
  std::int64_t total;
  const char* line;
  bool progress;
  const char* percent;
  const char* speed;
  const char* time;
};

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

constexpr const char* kSpiderUnknown = R"(Spider mode enabled. Check if remote file exists.
--2026-12-13 20:52:43--  http://127.0.0.1:35657/nolength/f.bin
Connecting to 127.0.0.1:35657... connected.
HTTP request sent, awaiting response... 200 OK
Length: unspecified [application/octet-stream]
Remote file exists.
)";

constexpr const char* kSpider404 = R"(Spider mode enabled. Check if remote file exists.
--2026-12-13 20:52:43--  http://127.0.0.1:35657/none.iso
Connecting to 127.0.0.1:35657... connected.
HTTP request sent, awaiting response... 404 Not Found
Remote file does not exist -- broken link!!!
)";

constexpr const char* kSpiderBadCertificate =
    "Spider mode enabled. Check if remote file exists.\r\n"
    "--2026-12-13 20:52:43--  https://127.0.0.1:4443/a.iso\r\n"
    "Connecting to 127.0.0.1:4443... connected.\r\n"
    "ERROR: The certificate of '127.0.0.1' is not trusted.\r\n";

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

TEST(WgetCommand, ProxyLoginCannotAddSettings) {
  EXPECT_EQ(ProxyWgetrc("me", "se\ncret\r\ncheck_certificate = off"),
            "use_proxy = on\nproxy_user = me\nproxy_password = secretcheck_certificate = off\n");
}

}  // namespace
}  // namespace velmo
