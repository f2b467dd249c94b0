// Needs installed programs: ping

#include <gtest/gtest.h>

#include "app/context.h"
#include "app/ping.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

TEST(PingTest, RoundTripOfALine) {
  struct Case {
    const char* line;
    std::optional<double> ms;
  } cases[] = {
      {"64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms", 0.045},
      {"64 bytes from one.one.one.one (1.1.1.1): icmp_seq=1 ttl=57 time=14.2 ms", 14.2},
      {"64 bytes from 1.1.1.1: icmp_seq=1 ttl=57 time=120 ms", 120},
      {"64 bytes from ::1: icmp_seq=1 ttl=64 time=0,031 ms", 0.031},  // a decimal comma
      {"Reply from 1.1.1.1: bytes=32 time=14ms TTL=57", 14},          // Windows' shape
      {"Reply from 1.1.1.1: bytes=32 time<1ms TTL=57", 1},
      {"PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.", std::nullopt},
      {"rtt min/avg/max/mdev = 0.099/0.099/0.099/0.000 ms", std::nullopt},
      {"1 packets transmitted, 1 received, 0% packet loss, time 0ms", std::nullopt},
      {"From 10.0.0.1 icmp_seq=1 Destination Host Unreachable", std::nullopt},
      {"time=5 ms", std::nullopt},  // not more than three words
      {"64 bytes from x: icmp_seq=1 time=abc ms", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PingLineTime(c.line), c.ms) << c.line;
}

TEST(PingTest, DefaultRouteFromTheRoutingTables) {
  const std::string v4_header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  const std::string v4_default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string v4_subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
  const std::string v4_down = "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string zero = std::string(32, '0');
  const std::string v6_default =
      zero + " 00 " + zero + " 00 fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n";
  const std::string v6_reject =
      zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200       lo\n";
  const std::string v6_link =
      "fe800000000000000000000000000000 40 " + zero + " 00 " + zero + " 00000100 00000002 00000000 00000001     eth0\n";
  struct Case {
    std::string v4, v6;
    bool connected;
  } cases[] = {
      {v4_header + v4_default + v4_subnet, v6_link + v6_reject, true},
      {v4_header + v4_subnet, v6_link + v6_reject, false},  // a local network only
      {v4_header + v4_down, "", false},                     // the default route is not up
      {v4_header, v6_link + v6_default, true},              // IPv6 only
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasDefaultRoute(c.v4, c.v6), c.connected) << c.v4 << c.v6;
}

struct PingRunTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
};

TEST_F(PingRunTest, LoopbackAnswersWithinTheTimeout) {
  ctx.settings.WriteString("Settings", "PingHost", "127.0.0.1");
  EXPECT_TRUE(pingTimeout(ctx, 600, true, true));
  auto saved = ReadText(home.path() / "ping.txt").value_or("");
  EXPECT_NE(saved.find("time="), std::string::npos) << saved;
  auto log = DailyLogText(ctx.log);
  for (const char* line : {"1 - Run ping command", "2 - Line with time", "3 - Wait: "})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(ui.status[1], "Checking Internet connection...");
}

TEST_F(PingRunTest, NoReplyFailsAfterTheRetry) {
  // ".invalid" never resolves, so no reply line can come.
  ctx.settings.WriteString("Settings", "PingHost", "velmo.invalid");
  EXPECT_FALSE(pingTimeout(ctx, 200, true, true));
  auto log = DailyLogText(ctx.log);
  size_t first = log.find("1 - Run ping command");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find("1 - Run ping command", first + 1), std::string::npos) << "no second try";
}

TEST_F(PingRunTest, ZeroTimeoutAsksTheRoutingTable) {
  ScopedPath none((home.path() / "empty").string());  // no ping program is needed
  EXPECT_EQ(pingTimeout(ctx, 0, false, false),
            HasDefaultRoute(ReadText("/proc/net/route").value_or(""), ReadText("/proc/net/ipv6_route").value_or("")));
  EXPECT_FALSE(fs::exists(home.path() / "ping.txt"));
}

}  // namespace
}  // namespace velmo
