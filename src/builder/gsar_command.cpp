/*
 * Performs gsar-style search and replace without running the external program. RunGsar reads the
 * switches, decodes the search and replace texts with DecodeGsarText, pairs each input with its
 * output file, and resolves both under the folder. It then writes GsarReplace's result to the
 * output in one step. Escape decoding and matching are separate functions, so each can be used on
 * its own.
 */
#include "builder/gsar_command.h"

#include "app/log.h"
#include "builder/rule_path.h"
#include "builder/rule_text.h"
#include "platform/files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Gives the value of a digit in the given radix, or -1; 99 marks a character that is no digit at
// all. For example, 'a' in radix 10 gives 10, which is not below 10, so the result is -1.
int Digit(char c, int radix) {
  int value = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : 99;
  return value < radix ? value : -1;
}

}  // namespace

std::optional<std::string> DecodeGsarText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':') {
      out += text[i];
      continue;
    }
    // "::" is checked first, so "::x41" yields the text ":x41" rather than a byte.
    if (i + 1 < text.size() && text[i + 1] == ':') {
      out += ':';
      ++i;
    } else if (i + 3 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && Digit(text[i + 2], 16) >= 0 &&
               Digit(text[i + 3], 16) >= 0) {
      // ":x41" gives 4 * 16 + 1 = 65.
      out += static_cast<char>(Digit(text[i + 2], 16) * 16 + Digit(text[i + 3], 16));
      i += 3;
    } else if (i + 3 < text.size() && Digit(text[i + 1], 10) >= 0 && Digit(text[i + 2], 10) >= 0 &&
               Digit(text[i + 3], 10) >= 0) {
      // ":065" gives 65; ":300" is more than a byte can hold, so the whole text is rejected.
      int value = Digit(text[i + 1], 10) * 100 + Digit(text[i + 2], 10) * 10 + Digit(text[i + 3], 10);
      if (value > 255) return std::nullopt;
      out += static_cast<char>(value);
      i += 3;
    } else {
      // A colon followed by anything else, or too close to the end for a full escape, makes the
      // text invalid.
      return std::nullopt;
    }
  }
  return out;
}

std::string GsarReplace(const std::string& content, const std::string& search, const std::string& replace,
                        bool ignore_case, std::size_t& count) {
  count = 0;
  // An empty search would match at every position, so the content comes back unchanged with count
  // 0.
  if (search.empty()) return content;
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t at = ignore_case ? FindNoCase(content, search, start) : content.find(search, start);
    if (at == std::string::npos) break;
    out.append(content, start, at - start);
    out += replace;
    // The search resumes after the replaced text, so matches never overlap and inserted text is
    // never searched: replacing "aa" in "aaa" counts one.
    start = at + search.size();
    ++count;
  }
  out.append(content, start, std::string::npos);
  return out;
}

bool RunGsar(const std::vector<std::string>& args, const fs::path& folder, const Log& log) {
  std::optional<std::string> search, replace;
  bool ignore_case = false, overwrite = false, force = false;
  std::vector<std::string> files;
  for (const auto& arg : args) {
    if (StartsWith(arg, "-s")) {
      search = DecodeGsarText(arg.substr(2));
      if (!search) log.WriteLog("gsar: search text not valid: " + arg);
    } else if (StartsWith(arg, "-r")) {
      replace = DecodeGsarText(arg.substr(2));
      if (!replace) log.WriteLog("gsar: replace text not valid: " + arg);
    } else if (arg == "-i") {
      ignore_case = true;
    } else if (arg == "-o") {
      overwrite = true;
    } else if (arg == "-f") {
      force = true;
    } else if (!arg.empty() && arg[0] == '-') {
      // Display options (-b, -l, -h, -c...) change nothing in the files.
    } else {
      files.push_back(arg);
    }
  }
  // An empty replace text is allowed and deletes the matches; a missing -r, a bad escape, an empty
  // search or no file stops here before any file is touched.
  if (!search || search->empty() || !replace || files.empty()) {
    log.WriteLog("gsar: nothing to replace");
    return false;
  }
  std::vector<std::pair<std::string, std::string>> jobs;  // input, output
  // With -o every named file is rewritten in place; otherwise exactly two names mean input and
  // output, and any other count is an error.
  if (overwrite) {
    for (const auto& file : files) jobs.emplace_back(file, file);
  } else if (files.size() == 2) {
    jobs.emplace_back(files[0], files[1]);
  } else {
    log.WriteLog("gsar: no output file");
    return false;
  }
  bool done = true;
  for (const auto& [in_text, out_text] : jobs) {
    auto in = ResolveRulePath(folder, in_text);
    auto out = ResolveRulePath(folder, out_text);
    auto content = in ? ReadFile(*in) : std::nullopt;
    if (!content || !out) {
      log.WriteLog("gsar: file not found or refused: " + in_text);
      done = false;
      continue;
    }
    std::error_code ec;
    // With -o the output is the input itself, so only a separate output file needs -f to be
    // written over.
    if (!overwrite && !force && fs::exists(*out, ec)) {
      log.WriteLog("gsar: output file exists: " + out_text);
      done = false;
      continue;
    }
    size_t count = 0;
    std::string changed = GsarReplace(*content, *search, *replace, ignore_case, count);
    if (!WriteFileAtomically(*out, changed)) done = false;
    // The count is logged even when the write failed.
    log.WriteLog("gsar: " + std::to_string(count) + " occurrences replaced in " + out->string());
  }
  return done;
}

}  // namespace velmo
