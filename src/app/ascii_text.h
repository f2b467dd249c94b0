#pragma once
// Text helpers shared by the rule interpreter and the menu writers. Boot configurations,
// rule texts and menu files are ASCII: every comparison that "ignores case" folds ASCII
// letters only. Files written here are plain 8-bit text with CR LF line ends, as the
// files on the stick are read by Windows tools too.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// One ASCII letter folded; every other byte, those of UTF-8 sequences included, stays.
char LowerAscii(char c);
char UpperAscii(char c);
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view text, std::string_view part);
size_t FindNoCase(std::string_view text, std::string_view part, size_t from = 0);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
// Every occurrence of `find` (ignoring case) replaced by `with`; an empty `find` changes nothing.
std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view with);
// The first occurrence (ignoring case) replaced.
std::string ReplaceFirstNoCase(std::string_view text, std::string_view find, std::string_view with);
// Every occurrence of `find` (exact) replaced by `with`.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with);
// Blanks, tabs and other control characters cut at both ends.
std::string Trim(std::string_view text);

// A text file as lines: split at CR LF, LF or CR; a last line end adds no empty line.
// Nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file);
// The lines joined, each ended by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);
// Writes the lines whole, each ended by CR LF. False when the file could not be written.
bool WriteTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines);

}  // namespace velmo
