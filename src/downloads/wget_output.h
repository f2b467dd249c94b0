#pragma once
// Pure readers of wget's output, table-tested from captured text.
//
// A download runs wget with its dot display (what wget prints when its output is not a
// terminal): first a "Length: 1048576 (1.0M) [application/x-iso9660-image]" line, then
// progress lines of nine blank-separated parts
//   "  1024K .......... .......... .......... .......... ..........  7% 1.20M 5s"
// (offset, five dot groups, percent, speed with its unit, wget's own estimate). Speeds
// are written with the locale's decimal separator, so "1,20M" is as good as "1.20M".
//
// A link check runs wget --spider with its log in a file; the lines that tell the size
// or a redirect are read by ReadSpiderLog.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// What the slot row of one download shows, updated line by line.
struct WgetProgress {
  std::int64_t total = -1;  // -1 until the "Length" line; 0 when wget did not know it
  std::string SizeText, PercentText, SpeedText, TimeLeftText;
};

// Reads one complete output line (without its line end) into `progress`. Returns true
// when the line changed something the slot row shows.
bool ParseWgetLine(std::string_view line, WgetProgress& progress);

// Bytes per second of a speed text such as "1.20M", "523K", "1,7M" or "872" (no unit:
// bytes): the whole-number part of the value (a comma decimal rounds: "1,7" is 2) times
// 1024 per unit step. Zero for text that is not a speed.
std::int64_t WgetSpeedBytes(std::string_view speed);

// The exact value of a speed text ("0.45K" is 460.8); 0 when it is not a speed.
double WgetSpeedValue(std::string_view speed);

// What a spider log says about a link.
struct SpiderLog {
  std::int64_t RemoteSize = 0;         // the first whole number of a size line; 0 when none
  bool size_line = false;              // some line told a size or at least the answer
  bool unknown_size = false;           // the server answered but gave no size
  bool good = false;                   // a size line with a number, "302 Found", or an unknown size
  std::vector<std::string> following;  // addresses of "[following]" lines, in order
};

SpiderLog ReadSpiderLog(std::string_view log_text);

// Why a wget run (LC_ALL=C) failed, from its exit status and its output or log: the name
// that could not be resolved, the "host:port" that refused or did not answer, the TLS
// failure, the HTTP status of the server or of the proxy. `proxy` is the "host:port" of
// the proxy the transfer went through, empty when it went straight to the server (a
// connection to that address is the proxy's). Empty for exit status 0.
std::string WgetFailure(int exit_code, std::string_view output, const std::string& link, const std::string& proxy);

// Blank-separated parts of a line (runs of blanks count as one).
std::vector<std::string> SplitBlanks(std::string_view line);

}  // namespace velmo
