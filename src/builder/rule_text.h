#pragma once
// Text helpers of the rule interpreter and its commands: the argument splitter, plain
// case-insensitive replacement (place-holders are plain words, not marked), word
// splitting, and the line files the commands rewrite. All comparisons that "ignore case"
// fold ASCII letters only, as the boot configurations they edit are ASCII.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// Splits a rule's argument text into fields at "|", CR and LF. Blanks at the start of
// a field are skipped, others kept; empty fields are dropped (so "a||b" gives two); a
// part in single or double quotes is not split and keeps its quotes (a doubled quote
// inside does not end it; an unclosed quote runs to the end of the text).
std::vector<std::string> SplitRuleArguments(std::string_view text);

// Splits at blanks, empty items dropped.
std::vector<std::string> SplitWords(std::string_view text);

std::string LowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view text, std::string_view part);
size_t FindNoCase(std::string_view text, std::string_view part, size_t from = 0);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
// Every occurrence of `find` (ignoring case) replaced by `with`; an empty `find` changes nothing.
std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view with);
// Every occurrence of `find` (exact) replaced by `with`.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with);
std::string Trim(std::string_view text);

// A text file as lines: split at CR LF, LF or CR; a last line end adds no empty line.
// Nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file);
// Writes the lines whole, each ended by CR LF (Windows line ends, as the files on the
// stick are read by Windows tools too). False when the file could not be written.
bool WriteTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines);

}  // namespace velmo
