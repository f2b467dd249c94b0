/*
 * Runs a gsar-style command line inside the process. Parse turns the arguments into Options, and
 * RunGsar checks them and places each file name under the working folder. For each input it then
 * either counts matches with FindAll or rewrites the data with SearchAndReplace. Messages are
 * gathered in the returned GsarRun text instead of being printed, and a failing file sets exit
 * code 1 while the later files are still processed. DecodeGsarText turns the ':' escapes of the -s
 * and -r texts into bytes.
 */
#include "app/gsar.h"

#include <cctype>
#include <cstdio>

#include "app/ascii_text.h"
#include "platform/files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

bool MatchAt(std::string_view data, size_t at, std::string_view search, bool ignore_case) {
  // This bounds test comes first so the loop never reads past the end of data; with ignore_case
  // both sides are compared through LowerAscii.
  if (at + search.size() > data.size()) return false;
  for (size_t i = 0; i < search.size(); ++i) {
    char a = data[at + i], b = search[i];
    if (ignore_case ? LowerAscii(a) != LowerAscii(b) : a != b) return false;
  }
  return true;
}

// Returns -1 for any character that is not a hex digit, and DecodeGsarText tests for that before
// using the value; 'F' gives 15.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct Options {
  std::optional<std::string> search, replace;
  bool ignore_case = false, overwrite = false, force = false, list = false, no_names = false, offsets = false;
  bool dos_to_unix = false, unix_to_dos = false, filter = false;
  std::vector<std::string> files;
  std::string error;
};

// An argument that does not start with '-', or is just "-", is a file name. Flags may be joined,
// so "-ibl" sets three options. Because -s and -r take the rest of the argument as their text,
// they end the group. If several errors occur, only the last one is kept.
Options Parse(const std::vector<std::string>& args) {
  Options o;
  for (const auto& arg : args) {
    if (arg.size() < 2 || arg[0] != '-') {
      o.files.push_back(arg);
      continue;
    }
    for (size_t i = 1; i < arg.size(); ++i) {
      char c = arg[i];
      std::string rest = arg.substr(i + 1);
      // "-is:x0d" first sets ignore_case, then decodes ":x0d" into one byte as the search text; a
      // bad escape records an error and stores an empty text.
      if (c == 's' || c == 'r') {
        auto text = DecodeGsarText(rest);
        if (!text) o.error = "bad escape in " + arg;
        (c == 's' ? o.search : o.replace) = text.value_or("");
        break;
      }
      // For "-c12" the digits are skipped so they are not read as unknown options.
      if (c == 'c' || c == 'x') {  // context display: accepted, the count is ignored
        while (i + 1 < arg.size() && arg[i + 1] >= '0' && arg[i + 1] <= '9') ++i;
        continue;
      }
      // For "-du" the 'u' is consumed here so it is not read again as an option; a lone -d falls
      // through to the unknown-option error.
      if (c == 'd' && rest.rfind("u", 0) == 0) {
        o.dos_to_unix = true;
        ++i;
      } else if (c == 'u' && rest.rfind("d", 0) == 0) {
        o.unix_to_dos = true;
        ++i;
      } else if (c == 'i') {
        o.ignore_case = true;
      } else if (c == 'o') {
        o.overwrite = true;
      } else if (c == 'f') {
        o.force = true;
      } else if (c == 'l') {
        o.list = true;
      } else if (c == 'h') {
        o.no_names = true;
      } else if (c == 'b') {
        o.offsets = true;
      } else if (c == 'F') {
        o.filter = true;
      } else if (c == 'B' || c == 'G') {
        // display of buffers / licence: nothing to do
      } else {
        o.error = std::string("unknown option -") + c;
      }
    }
  }
  // An explicit -s wins over -du/-ud: the line-end pair is filled in only when no search text was
  // given.
  if (o.dos_to_unix && !o.search) o.search = "\r\n", o.replace = "\n";
  if (o.unix_to_dos && !o.search) o.search = "\n", o.replace = "\r\n";
  return o;
}

const char* kUsage =
    "gsar (built in): General Search And Replace\n"
    "usage: gsar [options] [infile(s)] [outfile]\n"
    "  -s<text> search  -r[text] replace  -i ignore case  -o overwrite input files\n"
    "  -f force output  -l list names  -h no names  -b offsets  -du/-ud line ends\n";

// A relative name is joined to dir and normalized, so "a/../b" becomes dir/b. With confine, a path
// that cannot be made relative to dir, or whose relative form starts with "..", is refused and a
// line is appended to out.
std::optional<fs::path> Place(const std::string& name, const fs::path& dir, bool confine, std::string& out) {
  fs::path p = fs::path(name).is_absolute() ? fs::path(name) : dir / name;
  p = p.lexically_normal();
  if (confine) {
    auto rel = p.lexically_relative(dir.lexically_normal());
    if (rel.empty() || *rel.begin() == "..") {
      out += "gsar: " + name + " is outside the working folder\n";
      return std::nullopt;
    }
  }
  return p;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// "::" gives ':', ":x41" gives 'A' and ":065" gives 'A'. A ':' followed by anything else,
// including a ':' at the very end, makes the whole text invalid, and so does a decimal escape
// above 255 such as ":300".
std::optional<std::string> DecodeGsarText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == ':') {
      out += ':';
      ++i;
    } else if (i + 3 < text.size() && LowerAscii(text[i + 1]) == 'x' && HexValue(text[i + 2]) >= 0 &&
               HexValue(text[i + 3]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
    } else if (i + 3 < text.size() && isdigit(static_cast<unsigned char>(text[i + 1])) &&
               isdigit(static_cast<unsigned char>(text[i + 2])) && isdigit(static_cast<unsigned char>(text[i + 3]))) {
      int value = (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
      if (value > 255) return std::nullopt;
      out += static_cast<char>(value);
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::vector<size_t> FindAll(std::string_view data, std::string_view search, bool ignore_case) {
  std::vector<size_t> found;
  // An empty search would match at every offset without advancing, so it returns no matches.
  if (search.empty()) return found;
  for (size_t at = 0; at + search.size() <= data.size();) {
    if (MatchAt(data, at, search, ignore_case)) {
      found.push_back(at);
      // Skipping past the match keeps matches from overlapping: "aa" in "aaa" is found once, at
      // offset 0.
      at += search.size();
    } else {
      ++at;
    }
  }
  return found;
}

size_t SearchAndReplace(std::string& data, std::string_view search, std::string_view replace, bool ignore_case) {
  auto found = FindAll(data, search, ignore_case);
  if (found.empty()) return 0;
  std::string out;
  // The reservation is only an estimate; the real length is also shorter by found.size() *
  // search.size() bytes.
  out.reserve(data.size() + found.size() * replace.size());
  size_t from = 0;
  for (size_t at : found) {
    out.append(data, from, at - from);
    out.append(replace);
    from = at + search.size();
  }
  out.append(data, from, std::string::npos);
  // data is swapped only after the whole result is built, so it stays untouched when nothing
  // matched.
  data.swap(out);
  return found.size();
}

GsarRun RunGsar(const std::vector<std::string>& args, const fs::path& working_dir, bool confine) {
  GsarRun run;
  Options o = Parse(args);
  auto fail = [&](const std::string& text) {
    run.output += "gsar: " + text + "\n";
    run.exit_code = 1;
    return run;
  };
  // With no arguments at all, only the usage text is returned, with exit code 0.
  if (args.empty()) {
    run.output = kUsage;
    return run;
  }
  if (!o.error.empty()) return fail(o.error);
  if (o.filter) return fail("-F (standard input) is not supported");
  if (!o.search || o.search->empty()) return fail("no search string given (-s)");
  if (o.files.empty()) return fail("no input file given");
  // Any -r, even an empty one, makes the run a replacement; without it the files are only
  // searched.
  const bool replacing = o.replace.has_value();
  if (replacing && !o.overwrite && o.files.size() != 2)
    return fail("give an input and an output file, or -o to change the input files");

  std::vector<std::string> inputs = o.files;
  std::optional<fs::path> output;
  // The last file name is the output. It is placed and confined before the inputs are, and an
  // existing output file is refused unless -f is given.
  if (replacing && !o.overwrite) {
    output = Place(inputs.back(), working_dir, confine, run.output);
    if (!output) return fail("output file refused");
    inputs.pop_back();
    std::error_code ec;
    if (fs::exists(*output, ec) && !o.force) return fail(o.files.back() + ": output file exists, use -f to overwrite");
  }
  for (const auto& name : inputs) {
    auto path = Place(name, working_dir, confine, run.output);
    if (!path) {
      run.exit_code = 1;
      continue;
    }
    auto data = ReadFile(*path);
    if (!data) {
      run.output += "gsar: can't open " + name + "\n";
      run.exit_code = 1;
      continue;
    }
    // -h drops the "name: " prefix from the result lines.
    std::string prefix = o.no_names ? "" : name + ": ";
    if (!replacing) {
      auto found = FindAll(*data, *o.search, o.ignore_case);
      // With -l, only the names of files that have at least one match are printed, and no counts.
      if (o.list) {
        if (!found.empty()) run.output += name + "\n";
        continue;
      }
      if (o.offsets)
        for (size_t at : found) {
          char buf[32];
          // Offsets are printed as eight hex digits, e.g. 0x0000001a for byte 26.
          std::snprintf(buf, sizeof buf, "0x%08zx", at);
          run.output += prefix + buf + "\n";
        }
      run.output += prefix + Plural(found.size(), "match found", "matches found") + "\n";
      continue;
    }
    size_t changed = 0;
    // For -ud, CR LF pairs are first folded to LF and then every LF is widened, so "a\r\nb\n"
    // becomes "a\r\nb\r\n" and changed is 2 - 1 = 1.
    if (o.unix_to_dos && *o.search == "\n") {
      // A line that already ends in CR LF keeps its one CR.
      size_t already = SearchAndReplace(*data, "\r\n", "\n", false);
      changed = SearchAndReplace(*data, "\n", "\r\n", false) - already;
    } else {
      changed = SearchAndReplace(*data, *o.search, *o.replace, o.ignore_case);
    }
    // The target is the output file when one was given, and otherwise the input file itself.
    const fs::path target = output ? *output : *path;
    // Only a real change rewrites a file in place; a new output file is always written.
    if ((output || changed > 0) && !WriteFileAtomically(target, *data)) {
      run.output += "gsar: can't write " + target.string() + "\n";
      run.exit_code = 1;
      continue;
    }
    run.output += prefix + Plural(changed, "occurrence changed", "occurrences changed") + "\n";
  }
  return run;
}

}  // namespace velmo
