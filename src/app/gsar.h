#pragma once
// Our own search and replace, in place of gsar.exe: binary-safe, no notion of lines,
// with gsar's command line so that rule scripts written for it keep working.
//
//   gsar [options] infile            search only: "infile: N matches found"
//   gsar [options] -r... in out      replace into a new file (an existing one needs -f)
//   gsar [options] -r... -o f1 f2..  replace in the files themselves
// Options (may be joined: -ibl; one that takes text must come last): -s<text> search,
// -r[text] replace (empty: delete), -i ignore case, -o overwrite the input files, -f
// overwrite an existing output file, -l list only names of files that match, -h no
// file names, -b byte offsets of matches, -du / -ud turn CR LF into LF / LF into CR LF.
// In texts ":" starts an escape: ":x0d" (hex), ":013" (three decimal digits), "::" (a
// colon). -F (filter from standard input) is not supported.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// The text with gsar's escapes decoded; nothing when an escape is malformed.
std::optional<std::string> DecodeGsarText(std::string_view text);

// Replaces every occurrence of `search` (left to right, not overlapping) in `data`;
// returns how many there were. An empty `search` changes nothing.
size_t SearchAndReplace(std::string& data, std::string_view search, std::string_view replace, bool ignore_case);

// The offsets of every occurrence (left to right, not overlapping).
std::vector<size_t> FindAll(std::string_view data, std::string_view search, bool ignore_case);

struct GsarRun {
  int exit_code = 0;   // 0 done, 1 error
  std::string output;  // what gsar would print, lines ending in "\n"
};

// Runs a gsar command line (the arguments after the program name). Relative file names
// are taken in `working_dir`; with `confine` a file outside `working_dir` is refused
// (rule scripts name files of their own folder only).
GsarRun RunGsar(const std::vector<std::string>& args, const std::filesystem::path& working_dir, bool confine = true);

}  // namespace velmo
