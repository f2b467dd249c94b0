#pragma once
// Text and path helpers of the menu writers and converters. Menu files are plain 8-bit
// text with CR LF line ends; every comparison that "ignores case" folds ASCII letters
// only, as the boot configurations are ASCII.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::menus {

// Splits at `separator`; leading blanks of each piece dropped, empty pieces dropped.
// "|" is the only separator of a menu line: quotes of either kind are plain text, so a
// title such as "Hiren's" comes out as written.
std::vector<std::string> SplitList(std::string_view text, char separator = '|');
// Splits at blanks and tabs, empty items dropped.
std::vector<std::string> SplitWords(std::string_view text);
std::string JoinWords(const std::vector<std::string>& words, size_t from = 0);

std::string LowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view text, std::string_view part);
size_t FindNoCase(std::string_view text, std::string_view part, size_t from = 0);
// Every occurrence (ignoring case) replaced; an empty `find` changes nothing.
std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view with);
// Every occurrence (exact) replaced.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with);
// The first occurrence (ignoring case) replaced.
std::string ReplaceFirstNoCase(std::string_view text, std::string_view find, std::string_view with);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
// Blanks, tabs and other control characters cut at both ends.
std::string Trim(std::string_view text);
// Runs of blanks reduced to one.
std::string ReduceBlanks(std::string_view text);
// "Linux" -> "linux".
std::string LowerFirst(std::string_view text);
// The part after the last "\" or "/".
std::string FileNameOf(std::string_view path);
// The part before the last "\" or "/" ("" when there is none).
std::string FolderOf(std::string_view path);
// The file name without its last extension.
std::string BaseNameOf(std::string_view path);

// A text file as lines (CR LF, LF or CR); nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& file);
// The lines joined, each ended by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);
// Writes the lines whole (CR LF after each), creating missing folders. On failure
// `error` gets the reason and the result is false.
bool WriteMenuFile(const std::filesystem::path& file, const std::vector<std::string>& lines,
                   std::string* error = nullptr);

// The native path of a Windows-style path text ("boot\grub\linux.cfg", "/boot/x.cfg")
// under `base`. Look-ups ignore case as on FAT32: each part names the entry of its folder
// that matches it ignoring case, or is taken as written when none does. Texts from a
// catalogue or an image that would leave the base (a drive, ".." above the base, a link
// pointing outside) give nothing.
std::optional<std::filesystem::path> ResolveUnder(const std::filesystem::path& base, std::string_view text);
// True when `text` names an existing regular file under `base`.
bool FileExistsUnder(const std::filesystem::path& base, std::string_view text);

// How a path text under `base` is shown in logs and error.log lines: base + "/" + text
// with "/" separators.
std::string ShowUnder(const std::filesystem::path& base, std::string_view text);

// A text inside a GRUB2 double-quoted word: "\", "\"" and "$" escaped, so that a title or
// a help text cannot end the word or expand a variable.
std::string GrubQuoted(std::string_view text);

}  // namespace velmo::menus
