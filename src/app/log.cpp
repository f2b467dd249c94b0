/*
 * Writes time-stamped lines to dated log files in one folder, with separate daily, critical and
 * special files, and cleans that folder up. Each file name carries the local date as
 * year-month-day, so a new file starts every day. DateOfLogName reads that date back so
 * DeleteOldLog can remove files more than seven days old, while DeleteAllLogs keeps today's three
 * files. Each write opens the file, appends a line ending in CR LF and closes it, and a failed
 * open is ignored.
 */
#include "app/log.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

std::tm LocalTime(Log::Clock::time_point when) {
  std::time_t t = Log::Clock::to_time_t(when);
  std::tm tm{};
  // localtime_r fills a tm owned by the caller, so concurrent callers do not share the C library's
  // static result.
  localtime_r(&t, &tm);
  return tm;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Parses year, month, day as the program does: through "DD/MM/YY", so the century is
// the current one.
bool MakeDate(const std::string& y, const std::string& m, const std::string& d, std::chrono::sys_days& out) {
  if (!AllDigits(y) || !AllDigits(m) || !AllDigits(d)) return false;
  // Only the last two digits of the year count, so the century is always the 2000s.
  int yy = std::stoi(y) % 100;
  std::chrono::year_month_day ymd{std::chrono::year{2000 + yy}, std::chrono::month{unsigned(std::stoi(m))},
                                  std::chrono::day{unsigned(std::stoi(d))}};
  // Refuses impossible dates such as month 13 or 30 February.
  if (!ymd.ok()) return false;
  out = std::chrono::sys_days{ymd};
  return true;
}

bool OlderThanSevenDays(std::chrono::sys_days date, Log::Clock::time_point now) {
  auto tm = LocalTime(now);
  // Today is taken in local time, as the file names are. A file eight days old is removed and one
  // seven days old is kept.
  std::chrono::sys_days today{std::chrono::year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
  return (today - date).count() > 7;
}

}  // namespace

// Log files go to a "log" subfolder of the program folder; InFolder uses the given folder as it is
// instead.
Log::Log(const fs::path& program_folder) : folder_(program_folder / "log") {}

Log Log::InFolder(fs::path folder) {
  Log log(fs::path{});
  log.folder_ = std::move(folder);
  return log;
}

std::string Log::TimeStamp(Clock::time_point when) {
  auto tm = LocalTime(when);
  // Day, month and four-digit year come first, then the time, all joined without spaces.
  return fmt::format("{:02}-{:02}-{:04}:{:02}:{:02}:{:02}", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

std::string Log::FileDate(Clock::time_point when) {
  auto tm = LocalTime(when);
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

fs::path Log::DailyLogPath(Clock::time_point when) const { return folder_ / ("log_" + FileDate(when) + ".log"); }
fs::path Log::CriticalLogPath(Clock::time_point when) const {
  return folder_ / ("critical_log_" + FileDate(when) + ".log");
}
fs::path Log::SpecialLogPath(Clock::time_point when) const { return folder_ / ("log_spec_" + FileDate(when) + ".log"); }

void Log::Append(const fs::path& file, const std::string& line) const {
  std::error_code ec;
  // The folder is created on every append, so a deleted log folder comes back with the next line.
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) return;  // best effort
  out << line << "\r\n";
}

void Log::WriteLog(const std::string& text) const {
  auto now = Clock::now();
  Append(DailyLogPath(now), TimeStamp(now) + " - " + text);
}

void Log::WriteCriticalLog(const std::string& text) const {
  auto now = Clock::now();
  Append(CriticalLogPath(now), TimeStamp(now) + " - " + text);
}

// Special entries get no time stamp and go to the file named by SpecialLogPath's default time
// argument.
void Log::WriteSpecialLog(const std::string& text) const { Append(SpecialLogPath(), text); }

// This is static and does not use folder_, so it works without a Log object; the folder is not
// created.
void Log::WriteErrorLog(const fs::path& folder, const std::string& text) {
  std::ofstream out(folder / "error.log", std::ios::binary | std::ios::app);
  if (out) out << text << "\r\n";
}

fs::path Log::RenameOld(const fs::path& folder, const std::string& name) const {
  WriteLog("Rename old file named " + (folder / name).string());
  fs::path candidate = folder / (name + ".old");
  // The first free name wins: name.old, then name(2).old, name(3).old and so on. The rename error
  // is ignored, and the candidate is returned either way.
  for (int n = 2; fs::exists(candidate); ++n) candidate = folder / (name + "(" + std::to_string(n) + ").old");
  std::error_code ec;
  fs::rename(folder / name, candidate, ec);
  return candidate;
}

bool Log::DateOfLogName(const std::string& name, std::chrono::sys_days& date) {
  std::string taken;
  // "log_spec_" is tested before "log_" because every special name also contains "log_"; the ten
  // characters after the prefix must hold the date.
  if (name.find("log_spec_") != std::string::npos)
    taken = name.size() >= 9 ? name.substr(9, 10) : "";
  else if (name.find("log_") != std::string::npos)
    taken = name.size() >= 4 ? name.substr(4, 10) : "";
  else
    return false;
  if (taken.size() != 10) return false;
  // exactly three parts of lengths 4, 2 and 2
  auto first = taken.find('-');
  auto second = first == std::string::npos ? first : taken.find('-', first + 1);
  // The dashes must sit at positions 4 and 7 with no third dash, so only the four-two-two layout
  // passes.
  if (first != 4 || second != 7 || taken.find('-', second + 1) != std::string::npos) return false;
  return MakeDate(taken.substr(0, 4), taken.substr(5, 2), taken.substr(8, 2), date);
}

void Log::DeleteOldLog(Clock::time_point now) const {
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    std::string ext = entry.path().extension().string();
    std::chrono::sys_days date;
    if (ext == ".log") {
      if (DateOfLogName(name, date) && OlderThanSevenDays(date, now)) fs::remove(entry.path(), ec);
    } else if (ext == ".inc" && name.find("log") != std::string::npos && name.size() >= 11) {
      // For .inc names, the eight characters after the first three are read as year, month and day
      // with no separators.
      std::string taken = name.substr(3, 8);  // YYYYMMDD
      if (MakeDate(taken.substr(0, 4), taken.substr(4, 2), taken.substr(6, 2), date) && OlderThanSevenDays(date, now))
        fs::remove(entry.path(), ec);
    }
  }
}

void Log::DeleteAllLogs(Clock::time_point now) const {
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return;
  // Today's logs stay: the program goes on writing them, and this run's trace with them.
  const fs::path current[] = {DailyLogPath(now), CriticalLogPath(now), SpecialLogPath(now)};
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    auto ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".log" && ext != ".inc")) continue;
    // Full paths are compared with today's three file names; any other .log or .inc file is
    // removed, whether or not it is dated.
    if (std::find(std::begin(current), std::end(current), entry.path()) != std::end(current)) continue;
    fs::remove(entry.path(), ec);
  }
}

fs::path Log::SaveReport(const std::vector<std::string>& lines) const {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  fs::path file = folder_ / "log_report.txt";
  // An existing report is never overwritten; a numbered name such as log_report(2).txt is chosen
  // instead, and an empty path is returned when the write fails.
  for (int n = 2; fs::exists(file); ++n) file = folder_ / ("log_report(" + std::to_string(n) + ").txt");
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  if (!WriteFileAtomically(file, text)) return {};
  return file;
}

}  // namespace velmo
