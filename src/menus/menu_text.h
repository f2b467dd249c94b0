#pragma once
// Text helpers of the menu writers and converters, beyond the shared ones of
// app/ascii_text.h and the contained path look-up of app/rule_path.h.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ascii_text.h"
#include "app/rule_path.h"

namespace velmo::menus {

using velmo::ContainsNoCase;
using velmo::EndsWithNoCase;
using velmo::EqualsNoCase;
using velmo::FileExistsUnder;
using velmo::FindNoCase;
using velmo::JoinCrLf;
using velmo::LowerAscii;
using velmo::ReadTextLines;
using velmo::ReplaceAll;
using velmo::ReplaceAllNoCase;
using velmo::ReplaceFirstNoCase;
using velmo::ResolveRulePath;
using velmo::ShowRulePath;
using velmo::Trim;

// Splits at `separator`; leading blanks of each piece dropped, empty pieces dropped.
// "|" is the only separator of a menu line: quotes of either kind are plain text, so a
// title such as "Hiren's" comes out as written.
std::vector<std::string> SplitList(std::string_view text, char separator = '|');
// Splits at blanks and tabs, empty items dropped.
std::vector<std::string> SplitWords(std::string_view text);
std::string JoinWords(const std::vector<std::string>& words, size_t from = 0);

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

// Writes the lines whole (CR LF after each), creating missing folders. On failure
// `error` gets the reason and the result is false.
bool WriteMenuFile(const std::filesystem::path& file, const std::vector<std::string>& lines,
                   std::string* error = nullptr);

// A text inside a GRUB2 double-quoted word: "\", "\"" and "$" escaped, so that a title or
// a help text cannot end the word or expand a variable.
std::string GrubQuoted(std::string_view text);

}  // namespace velmo::menus
