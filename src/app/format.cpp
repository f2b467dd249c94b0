/*
 * Turns byte counts into short texts with binary-power suffixes and back again, and turns seconds
 * into a clock text; ParseSize reads what FormatSize writes, up to FormatSize's rounding to two
 * decimals.
 */
#include "app/format.h"

#include <cmath>
#include <sstream>
#include <vector>

#include <fmt/format.h>

namespace velmo {

std::string FormatSize(std::int64_t bytes) {
  static const char* const kSuffix[] = {" b", " Kb", " Mb", " Gb", " Tb"};
  double value = static_cast<double>(bytes);
  int divisions = 0;
  // The cap of four divisions keeps the index within the five suffixes, so a size past 1024 Tb
  // stays in Tb, e.g. "3072.00 Tb".
  while (value >= 1024 && divisions < 4) {
    value /= 1024;
    ++divisions;
  }
  return fmt::format("{:.2f}{}", value, kSuffix[divisions]);
}

std::int64_t ParseSize(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; in >> part;) parts.push_back(part);
  if (parts.empty()) return 0;
  int power = 0;
  if (parts.size() == 2) {
    const std::string& unit = parts[1];
    if (unit == "Kb")
      power = 1;
    else if (unit == "Mb")
      power = 2;
    else if (unit == "Gb")
      power = 3;
    else if (unit == "Tb")
      power = 4;
  }
  std::string number = parts[0];
  // A decimal comma is accepted: "1,5 Mb" reads as 1.5 * 1024^2 = 1572864.
  for (char& c : number)
    if (c == ',') c = '.';
  double value = 0;
  try {
    value = std::stod(number);
  } catch (...) {
    return 0;
  }
  // The cast truncates toward zero, so "1.999 b" gives 1.
  return static_cast<std::int64_t>(value * std::pow(1024.0, power));
}

std::string FormatDuration(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // For example, 3725 seconds gives 1:02:05.
  return fmt::format("{}:{:02}:{:02}", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

}  // namespace velmo
