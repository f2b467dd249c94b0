/*
 * Reads the captured text of wodim and dvd+rw-mediainfo into the structures the burner steps use.
 * Every parser splits the text with Lines, tests each line for a marker substring and takes its
 * value with After, Part, Trim and Without; a later matching line overwrites an earlier value.
 * Numbers go through WholeNumber, so malformed or oversized digits leave zero instead of throwing.
 */
#include "tools/burner_output.h"

#include <cmath>
#include <sstream>

namespace velmo {

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A trailing "\r" is dropped, so output with CRLF line ends matches the same markers.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Trim(const std::string& s) {
  // A line of only spaces and tabs gives the empty string.
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

std::string Without(const std::string& s, const std::string& chars) {
  std::string out;
  for (char c : s)
    if (chars.find(c) == std::string::npos) out += c;
  return out;
}

// The part after the first ":".
std::string After(const std::string& s) {
  size_t colon = s.find(':');
  return colon == std::string::npos ? std::string() : s.substr(colon + 1);
}

// The n-th (0-based) part of `s` split at `sep`, runs of separators giving empty parts,
// as a split-string list does.
std::string Part(const std::string& s, char sep, size_t n) {
  // Part("a,,b", ',', 1) gives "" and Part("a,b", ',', 2) gives "": past the last separator there
  // is nothing.
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t at = s.find(sep, start);
    if (at == std::string::npos) return {};
    start = at + 1;
  }
  return s.substr(start, s.find(sep, start) == std::string::npos ? std::string::npos : s.find(sep, start) - start);
}

bool WholeNumber(const std::string& s, std::int64_t& value) {
  // At most 18 digits keeps std::stoll below the 19-digit limit of int64, so it cannot throw;
  // signs and spaces are rejected.
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  value = std::stoll(s);
  return true;
}

}  // namespace

ScanbusResult ParseScanbus(const std::string& output) {
  ScanbusResult result;
  for (const auto& line : Lines(output)) {
    if (line.find("CD-ROM") == std::string::npos) continue;
    // The address leads the line after its indentation: "\t1,0,0\t  100) 'HL-DT-ST' ...".
    std::string trimmed = Trim(line);
    // Up to the first space leaves the address and the tab after it; up to that tab leaves only
    // "1,0,0".
    result.device = Part(Part(trimmed, ' ', 0), '\t', 0);
    // The report keeps the line's own spacing, with tabs, ")" and "'" taken out.
    result.lines.push_back(Without(line, "\t)'"));
  }
  return result;
}

DriveCheck ParseCheckDrive(const std::string& output) {
  DriveCheck check;
  for (const auto& line : Lines(output)) {
    // Matches both "CD-RW" and "DVD-RW".
    if (line.find("D-RW") != std::string::npos) check.burner = true;
    if (line.find("Vendor_info") != std::string::npos) check.vendor = Trim(Part(line, '\'', 1));
    if (line.find("Identification") != std::string::npos || line.find("Identifikation") != std::string::npos)
      check.model = Trim(Part(line, '\'', 1));
  }
  return check;
}

MediaInfo ParseCdrecordMediaInfo(const std::string& output) {
  MediaInfo info;
  for (const auto& line : Lines(output)) {
    if (line.find("Mounted media class:") != std::string::npos) {
      // Spaces go before After, so "Mounted media class: CD" becomes "Mountedmediaclass:CD" and
      // then "CD".
      info.media_class = After(Without(line, " "));
    } else if (line.find("Mounted media type:") != std::string::npos) {
      info.type = Part(Trim(After(line)), ' ', 0);
    } else if (line.find("erasable") != std::string::npos) {
      info.erasable = true;
      info.erasable_lines.push_back(line);
    } else if (line.find("Remaining writable size:") != std::string::npos) {
      info.has_size = true;
      // An unreadable number leaves the size at 0 while has_size stays true.
      if (!WholeNumber(After(Without(line, " ")), info.remaining_kb)) info.remaining_kb = 0;
    } else if (line.find("disk status:") != std::string::npos) {
      info.status = After(Without(line, " "));
    }
  }
  return info;
}

MediaInfo ParseDvdMediaInfo(const std::string& output) {
  MediaInfo info;
  for (const auto& line : Lines(output)) {
    // Taken for every line; empty when the line has no colon.
    std::string value = Trim(After(line));
    if (line.find("Mounted Media:") != std::string::npos) {
      // "1Ah, DVD+RW" or "41h, BD-R SRM"
      size_t comma = value.find(',');
      // "41h, BD-R SRM" gives "BD-R SRM" after the comma, then its first word "BD-R".
      info.type = Part(Trim(comma == std::string::npos ? value : value.substr(comma + 1)), ' ', 0);
      // The class comes from the type's prefix: "BD-R" is "BD", "DVD+RW" is "DVD", anything else
      // "CD".
      info.media_class = info.type.rfind("BD", 0) == 0 ? "BD" : info.type.rfind("DVD", 0) == 0 ? "DVD" : "CD";
      if (info.type.find("RW") != std::string::npos || info.type.find("-RE") != std::string::npos ||
          info.type.find("RAM") != std::string::npos) {
        info.erasable = true;
        info.erasable_lines.emplace_back("Disk Is erasable");  // built in place, as GCC 12 warns wrongly on the move
      }
    } else if (line.find("Disc status:") != std::string::npos) {
      info.status = value == "blank" ? "empty" : value;
    } else if (line.find("Free Blocks:") != std::string::npos) {
      // "2295104*2KB"
      std::int64_t blocks = 0;
      info.has_size = true;
      // "2295104*2KB" gives 2295104 blocks, so 4590208 KiB; a value without "*" is read whole.
      if (WholeNumber(value.substr(0, value.find('*')), blocks)) info.remaining_kb = blocks * 2;
    }
  }
  return info;
}

int SpeedBase(const std::string& media_class) {
  if (media_class == "DVD") return 1385;
  if (media_class == "BD") return 5645;
  return 176;
}

std::vector<int> ParseWriteSpeeds(const std::string& output, const std::string& media_class) {
  std::vector<int> multiples;
  for (const auto& line : Lines(output)) {
    if (line.find("  Write speed") == std::string::npos) continue;
    // Words split at single spaces, as the program always did: "  Write speed # 0:  7056 kB/s"
    // has empty words for the double spaces; the trimmed line's fifth word is the speed.
    std::istringstream words(line);
    std::vector<std::string> list;
    // Extraction skips any run of whitespace, so "  Write speed # 0:  7056 kB/s" gives "Write",
    // "speed", "#", "0:", "7056", "kB/s" and the fifth word is "7056".
    for (std::string w; words >> w;) list.push_back(w);
    std::int64_t speed = 0;
    if (list.size() < 5 || !WholeNumber(list[4], speed)) speed = 0;
    if (speed <= 0) continue;
    // Rounded to the nearest multiple: 11080 kB/s on "DVD" gives 11080 / 1385 = 8.
    multiples.push_back(static_cast<int>(std::lround(static_cast<double>(speed) / SpeedBase(media_class))));
  }
  return multiples;
}

}  // namespace velmo
