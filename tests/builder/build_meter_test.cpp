// How far a build is: the bytes it plans to write (every list, the personal and boot
// files, the last write), the entry counter, and the speed and time left measured over
// recent samples with the test's own clock (no waiting, no timing).

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "app/ui_port.h"
#include "builder/build_meter.h"
#include "builder/builder_fixture.h"

namespace velmo {
namespace {

using namespace std::chrono_literals;

// Builds a catalogue entry whose ID and Name are both the given name; size_of below looks sizes up
// by Name, so each name used in the byte cases must be a key of sizes.
Software Entry(const std::string& name, bool derived = false) {
  Software entry;
  entry.ID = name;
  entry.Name = name;
  entry.IsDerivate = derived;
  return entry;
}

// Traced cases: boot 700 with the last write gives 1400, since the last write counts everything
// again. A derived Extra entry gives 1000 + 300 + 400 = 1700, counted once. Useful, personal and
// boot give 1000 + 300 + 50 + 20 + 5 = 1375, or 2750 with the last write. The big case gives
// (3000000000 + 300) × 2 = 6000000600, which needs 64-bit arithmetic.
TEST(BuildBytesTest, EveryListThePersonalAndBootFilesAndTheLastWriteCount) {
  const std::map<std::string, std::int64_t> sizes = {{"main1", 1000},    {"main2", 2000}, {"extra", 300},
                                                     {"derived", 400},   {"useful", 50},  {"no image", 0},
                                                     {"big", 3000000000}};
  // map::at throws for a name missing from sizes, so a case naming an unknown entry fails loudly
  // instead of counting zero.
  const ImageSizeOf size_of = [&sizes](const Software& entry) { return sizes.at(entry.Name); };
  struct Case {
    const char* what;
    SoftwareList main, extra, useful;
    std::int64_t personal, boot;
    bool last_write;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"nothing at all", {}, {}, {}, 0, 0, false, 0},
      {"the boot files alone, through the temporary folder", {}, {}, {}, 0, 700, true, 1400},
      {"catalogue entries, written straight", {Entry("main1"), Entry("main2")}, {}, {}, 0, 0, false, 3000},
      {"an Extra entry beside them", {Entry("main1"), Entry("main2")}, {Entry("extra")}, {}, 0, 0, false, 3300},
      {"a derived Extra entry counts once, before it joins MainList",
       {Entry("main1")},
       {Entry("extra"), Entry("derived", true)},
       {},
       0,
       0,
       false,
       1700},
      {"useful software, personal files, boot files",
       {Entry("main1")},
       {Entry("extra")},
       {Entry("useful")},
       20,
       5,
       false,
       1375},
      {"the last write carries all of it again",
       {Entry("main1")},
       {Entry("extra")},
       {Entry("useful")},
       20,
       5,
       true,
       2750},
      {"an entry without an image adds nothing", {Entry("no image")}, {Entry("extra")}, {}, 0, 0, false, 300},
      {"three gigabytes and an Extra entry, through the temporary folder",
       {Entry("big")},
       {Entry("extra")},
       {},
       0,
       0,
       true,
       6000000600},
  };
  for (const Case& c : cases) {
    // The input holds pointers to the case's own lists, which stay alive for the whole call.
    BuildBytesInput input{&c.main, &c.extra, &c.useful, c.personal, c.boot, c.last_write};
    EXPECT_EQ(PlannedBuildBytes(input, size_of), c.expected) << c.what;
  }
}

// Every entry counts, derived ones too: {a} plus {x derived, y} gives 3. Useful software alone
// still counts: {x} plus {u, v} gives 3.
TEST(BuildBytesTest, TheCounterCountsEveryEntryOfTheBuild) {
  struct Case {
    const char* what;
    SoftwareList main, extra, useful;
    int expected;
  };
  const Case cases[] = {
      {"an empty build", {}, {}, {}, 0},
      {"catalogue entries alone", {Entry("a"), Entry("b"), Entry("c")}, {}, {}, 3},
      {"three catalogue entries and an Extra entry", {Entry("a"), Entry("b"), Entry("c")}, {Entry("x")}, {}, 4},
      {"a derived and a plain Extra entry", {Entry("a")}, {Entry("x", true), Entry("y")}, {}, 3},
      {"Extra entries and useful software alone", {}, {Entry("x")}, {Entry("u"), Entry("v")}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildEntryCount(c.main, c.extra, c.useful), c.expected) << c.what;
}

// Samples as (milliseconds from the start, bytes written so far).
struct RateCase {
  const char* what;
  std::vector<std::pair<int, std::int64_t>> samples;
  // Expected BytesPerSecond; nullopt when too little time has been sampled to measure.
  std::optional<std::int64_t> speed;
  // Bytes still to write, passed to SecondsLeft.
  std::int64_t remaining;
  // Expected SecondsLeft; nullopt when there is no speed, or when the speed is zero.
  std::optional<std::int64_t> left;
};

// With a 10 s window, the burst case measures from 12000 ms to 22000 ms: 10 MB in 10 s is 1 MB/s,
// so 60 MB takes 60 s, and the sample at 2000 ms is ignored. Time left rounds up: after the count
// falls back, 4 MB in 2 s is 2 MB/s, and 2000001 bytes needs 1.0000005 s, shown as 2.
TEST(TransferRateTest, SpeedAndTimeLeftOverTheRecentWindow) {
  const RateCase cases[] = {
      {"no samples", {}, std::nullopt, 1000, std::nullopt},
      {"one sample", {{0, 5000}}, std::nullopt, 1000, std::nullopt},
      {"less than a second of samples", {{0, 0}, {400, 4000000}, {900, 9000000}}, std::nullopt, 1000, std::nullopt},
      {"steady 10 MB/s", {{0, 0}, {1000, 10000000}, {2000, 20000000}, {5000, 50000000}}, 10000000, 25000000, 3},
      {"nothing left to write", {{0, 0}, {2000, 2000000}}, 1000000, 0, 0},
      {"a burst long ago no longer counts",
       {{0, 0}, {2000, 2000000000}, {12000, 2010000000}, {22000, 2020000000}},
       1000000,
       60000000,
       60},
      {"a stall over the whole window: no speed, no time left",
       {{0, 0}, {5000, 10000000}, {16000, 10000000}, {17000, 10000000}},
       0,
       1000,
       std::nullopt},
      {"a stall within the window lowers the speed",
       {{0, 0}, {4000, 40000000}, {8000, 40000000}},
       5000000,
       10000000,
       2},
      {"a count that goes back starts the measure again",
       {{0, 0}, {5000, 50000000}, {6000, 1000}, {8000, 4001000}},
       2000000,
       2000001,
       2},
  };
  // Samples are placed on the test's own clock, starting one hour past its zero point. Add
  // receives explicit times, so nothing sleeps or reads the real clock.
  const auto start = TransferRate::Clock::time_point{} + 1h;
  for (const RateCase& c : cases) {
    // Each case gets a fresh meter with a 10-second window, so no samples carry over between
    // cases.
    TransferRate rate(10s);
    for (const auto& [ms, bytes] : c.samples) rate.Add(start + std::chrono::milliseconds(ms), bytes);
    EXPECT_EQ(rate.BytesPerSecond(), c.speed) << c.what;
    EXPECT_EQ(rate.SecondsLeft(c.remaining), c.left) << c.what;
  }
}

// The job's side: the counter on panel 3 over every entry, and bar 2 over the build's
// bytes, never going back and full only at the end.
class BuildMeterJobTest : public BuilderTest {};

// EntryCount must be set before the entries begin. Each BeginEntry writes the next "n/4" on the
// downloads panel, and EntryName keeps the last entry begun.
TEST_F(BuildMeterJobTest, TheCounterReachesItsCountOverEveryEntry) {
  th.progress.EntryCount = 4;
  for (const char* name : {"Extra image", "Linux one", "Linux two", "Useful tool"}) th.BeginEntry(name, 1000);
  std::vector<std::string> counters;
  for (const auto& panel : Of("panel"))
    if (panel.panel == kPanelDownloads) counters.push_back(panel.text);
  EXPECT_EQ(counters, (std::vector<std::string>{"1/4", "2/4", "3/4", "4/4"}));
  EXPECT_EQ(th.progress.EntryName, "Useful tool");
}

// Bar 2 counts in thousands of bytes, so a 10 MB total sets a maximum of 10000. The second
// ShareWritten asks for 5 MB inside a 3 MB share and is held at 2999. The doubled EndShare adds no
// second position. Entry "two" writes nothing, yet its EndShare still moves the bar to 6000.
TEST_F(BuildMeterJobTest, BarTwoFollowsTheBytesNeverGoesBackAndIsFullOnlyAtTheEnd) {
  th.progress.TotalBytes = 10000000;  // two shares of 3 MB, then a last write planned at 4 MB
  th.NotifyBuildBytes();
  th.BeginEntry("one", 3000000);
  th.ShareWritten(1000000);
  th.ShareWritten(5000000);  // more than its share: held below it
  th.EndShare();
  th.EndShare();  // once only
  th.BeginEntry("two", 3000000);
  th.EndShare();  // a placed image: nothing written, the share counts
  // Two 3 MB shares are counted, however much the first one reported writing and even though the
  // second wrote nothing.
  EXPECT_EQ(th.progress.DoneBytes, 6000000);
  EXPECT_EQ(th.progress.WrittenBytes, 6000000);
  // The last write measures 5 MB rather than 4: the total grows, the bar does not go back.
  th.progress.TotalBytes = th.progress.DoneBytes + 5000000;
  // The last share: 6 MB done plus 5 MB written, against a total that grew to 11 MB.
  th.BeginShare(5000000);
  th.ShareWritten(5000000);
  th.EndShareWritten(5000000);
  th.progress.Finishing = true;
  th.NotifyBuildBytes();

  std::int64_t max = 0;
  std::vector<std::int64_t> positions;
  // The caption rounds, so a position at 99.5% or above would already read 100.
  std::vector<int> percents;  // rounded, as the window's caption shows them
  for (const auto& e : events) {
    if (e.kind == "bar2max") max = e.value;
    if (e.kind != "bar2") continue;
    ASSERT_GT(max, 0);
    // Example: 10944 of 11000 is 99.49%, which rounds to 99. The bar is held just under 10945, the
    // first position that would round to 100, until the end.
    const int percent = static_cast<int>(std::lround(100.0 * static_cast<double>(e.value) / static_cast<double>(max)));
    if (!percents.empty()) {
      EXPECT_GE(percent, percents.back()) << e.value << " of " << max;
    }
    percents.push_back(percent);
    positions.push_back(e.value);
  }
  EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 1000, 2999, 3000, 6000, 10944, 11000}));
  // Only the final position may read 100%.
  for (size_t i = 0; i + 1 < percents.size(); ++i) EXPECT_LT(percents[i], 100) << i;
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(max, 11000);
  // The shown total is the grown 11 MB, not the 10 MB first planned.
  EXPECT_EQ(th.BuildBytesShown(), 11000000);
}

}  // namespace
}  // namespace velmo
