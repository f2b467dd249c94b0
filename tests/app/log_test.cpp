#include <gtest/gtest.h>

#include "app/format.h"
#include "app/log.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

TEST(FormatTest, SizesDurations) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  } cases[] = {{0, "0.00 b"},        {1023, "1023.00 b"},    {1536, "1.50 Kb"},
               {1048576, "1.00 Mb"}, {1LL << 40, "1.00 Tb"}, {(1LL << 40) * 2048, "2048.00 Tb"}};
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(ParseSize("1.50 Kb"), 1536);
  EXPECT_EQ(ParseSize("2 Gb"), 2LL << 30);
  EXPECT_EQ(ParseSize("12 bananas"), 12);
  EXPECT_EQ(ParseSize(""), 0);
  EXPECT_EQ(FormatDuration(0), "0:00:00");
  EXPECT_EQ(FormatDuration(3725), "1:02:05");
  EXPECT_EQ(FormatDuration(100 * 3600), "100:00:00");
}

TEST(LogTest, FirstWriteCreatesFolderAndDailyFile) {
  TempDir home;
  Log log(home.path());
  log.WriteLog("hello");
  log.WriteSpecialLog("plain");
  auto daily = ReadText(log.DailyLogPath());
  ASSERT_TRUE(daily);
  // "DD-MM-YYYY:hh:nn:ss - text" + CR LF
  EXPECT_EQ(daily->size(), 19 + 3 + 5 + 2);
  EXPECT_EQ(daily->substr(19), " - hello\r\n");
  EXPECT_EQ(*ReadText(log.SpecialLogPath()), "plain\r\n");
  EXPECT_EQ(log.DailyLogPath().filename().string().substr(0, 4), "log_");
}

TEST(LogTest, DeleteOldLogKeepsSevenDaysAndCriticalLogs) {
  TempDir home;
  Log log(home.path());
  auto now = system_clock::now();
  auto day = [&](int back) { return now - hours(24 * back); };
  fs::create_directories(log.Folder());
  struct Case {
    std::string name;
    bool survives;
  } cases[] = {
      {"log_" + Log::FileDate(day(7)) + ".log", true},
      {"log_" + Log::FileDate(day(8)) + ".log", false},
      {"log_spec_" + Log::FileDate(day(8)) + ".log", false},
      {"log_spec_" + Log::FileDate(day(1)) + ".log", true},
      {"critical_log_" + Log::FileDate(day(30)) + ".log", true},
      {"stray.log", true},
      {"log_notadate.log", true},
  };
  for (const auto& c : cases) WriteText(log.Folder() / c.name, "x");
  log.DeleteOldLog(now);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(log.Folder() / c.name), c.survives) << c.name;
  log.DeleteAllLogs();
  for (const auto& c : cases) EXPECT_FALSE(fs::exists(log.Folder() / c.name)) << c.name;
}

TEST(LogTest, DeleteAllLogsKeepsTheLogsOfToday) {
  TempDir home;
  Log log(home.path());
  auto now = system_clock::now();
  auto yesterday = now - hours(24);
  fs::create_directories(log.Folder());
  struct Case {
    fs::path file;
    bool survives;
  } cases[] = {
      {log.DailyLogPath(now), true},           {log.CriticalLogPath(now), true},
      {log.SpecialLogPath(now), true},         {log.DailyLogPath(yesterday), false},
      {log.CriticalLogPath(yesterday), false}, {log.SpecialLogPath(yesterday), false},
      {log.Folder() / "stray.log", false},     {log.Folder() / "log20240101.inc", false},
      {log.Folder() / "log_report.txt", true},
  };
  for (const auto& c : cases) WriteText(c.file, "x");
  log.DeleteAllLogs(now);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.file), c.survives) << c.file.filename();
}

TEST(LogTest, SaveReportAndRenameOldPickFreeNames) {
  TempDir home;
  Log log(home.path());
  EXPECT_EQ(log.SaveReport({"a", "b"}).filename(), "log_report.txt");
  EXPECT_EQ(log.SaveReport({"c"}).filename(), "log_report(2).txt");
  EXPECT_EQ(log.SaveReport({"d"}).filename(), "log_report(3).txt");
  EXPECT_EQ(*ReadText(log.Folder() / "log_report.txt"), "a\r\nb\r\n");

  WriteText(home.path() / "img.iso", "new");
  WriteText(home.path() / "img.iso.old", "1");
  WriteText(home.path() / "img.iso(2).old", "2");
  auto moved = log.RenameOld(home.path(), "img.iso");
  EXPECT_EQ(moved.filename(), "img.iso(3).old");
  EXPECT_EQ(*ReadText(moved), "new");
  EXPECT_FALSE(fs::exists(home.path() / "img.iso"));
}

}  // namespace
}  // namespace velmo
