#pragma once
// Size and duration texts shared by every subsystem.

#include <cstdint>
#include <string>

namespace velmo {

// "1.50 Kb": divided by 1024 while at least 1024 (at most four times), two decimals,
// then " b", " Kb", " Mb", " Gb" or " Tb".
std::string FormatSize(std::int64_t bytes);
// The inverse: "1.50 Kb" -> 1536; a text not of two parts counts as bytes.
std::int64_t ParseSize(const std::string& text);
// "h:mm:ss", hours without padding.
std::string FormatDuration(std::int64_t seconds);

}  // namespace velmo
