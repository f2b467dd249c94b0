#pragma once
// The daily logs, the critical log, the special log and the per-folder "error.log".
// Each write opens the file, appends one CR LF line and closes it again, so the user
// may read or delete a log while the program runs; logging is best effort and never
// fails an operation. Safe to call from any thread (lines interleave in call order).

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

class Log {
 public:
  using Clock = std::chrono::system_clock;

  // The logs of a program folder, in its log/.
  explicit Log(const std::filesystem::path& program_folder);
  // The logs in `folder` itself.
  static Log InFolder(std::filesystem::path folder);

  void WriteLog(const std::string& text) const;
  void WriteCriticalLog(const std::string& text) const;
  void WriteSpecialLog(const std::string& text) const;
  // Appends `text` to folder/"error.log".
  static void WriteErrorLog(const std::filesystem::path& folder, const std::string& text);

  // Log folder and today's file names.
  std::filesystem::path Folder() const { return folder_; }
  std::filesystem::path DailyLogPath(Clock::time_point when = Clock::now()) const;
  std::filesystem::path CriticalLogPath(Clock::time_point when = Clock::now()) const;
  std::filesystem::path SpecialLogPath(Clock::time_point when = Clock::now()) const;

  // Moves folder/name out of the way (name.old, name(2).old, ...); returns the new path.
  std::filesystem::path RenameOld(const std::filesystem::path& folder, const std::string& name) const;

  // Deletes daily and special logs (and "*.inc" files) older than seven days.
  void DeleteOldLog(Clock::time_point now = Clock::now()) const;
  // "Delete old logs": every "*.log" and "*.inc" in the log folder, whatever their age,
  // but for the daily, critical and special logs of `now`'s day, which are being written.
  void DeleteAllLogs(Clock::time_point now = Clock::now()) const;
  // "Save report": writes the lines to log_report.txt, log_report(2).txt, ...; returns the file.
  std::filesystem::path SaveReport(const std::vector<std::string>& lines) const;

  // "DD-MM-YYYY:hh:nn:ss" and "YYYY-MM-DD" in local time.
  static std::string TimeStamp(Clock::time_point when);
  static std::string FileDate(Clock::time_point when);
  // The date a log file name carries, or nothing (pure; exposed for tests).
  static bool DateOfLogName(const std::string& name, std::chrono::sys_days& date);

 private:
  void Append(const std::filesystem::path& file, const std::string& line) const;

  std::filesystem::path folder_;
};

// A line of `n` copies of `c`, the separators the logs are full of.
inline std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

}  // namespace velmo
