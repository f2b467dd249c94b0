#pragma once
// gsar's search and replace, done by our own code: EseguiBatch runs "gsar.exe" rule
// steps through it. gsar's syntax: -s<search> -r[replace] (no text deletes), -i ignores
// case, -o rewrites the input file itself, -f allows an existing output file; then the
// input file(s), or one input and one output file. In the texts ":xHH" is a byte in
// hexadecimal, ":ddd" a byte in decimal and "::" a colon.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

class Log;

// Runs one gsar command line (its items without the program name); files are under
// `folder`, refused when they would leave it. False when nothing could be done.
bool RunGsar(const std::vector<std::string>& args, const std::filesystem::path& folder, const Log& log);

// The bytes a gsar text stands for; nothing when an escape is malformed.
std::optional<std::string> DecodeGsarText(const std::string& text);

// Replaces every occurrence of `search` (ignoring ASCII case when asked); the count of
// replacements goes to `count`.
std::string GsarReplace(const std::string& content, const std::string& search, const std::string& replace,
                        bool ignore_case, std::size_t& count);

}  // namespace velmo
