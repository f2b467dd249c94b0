/*
 * Patches text files under the build base for the rule interpreter's text commands. Every path
 * goes through ResolveIn against th.Base(), files are read as lines, edited in memory and written
 * back by Save, which only logs a failed write. The "*" forms of TestoDaSost and CercaVolume
 * expand through MatchingFiles and MatchesMask and then call their one-file form for each match.
 * CercaVolume leaves the old label in th.entry.FoundLabel, which SostituisciVolume replaces later,
 * and PrendiValore stores what it reads in th.target.
 */
#include "builder/rules/text_commands.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "app/context.h"
#include "app/rule_path.h"
#include "builder/build_job.h"
#include "builder/builder_strings.h"
#include "builder/command_support.h"
#include "builder/rule_text.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Every file under base + folder whose name matches `mask`, as rule paths relative to
// the base ("boot\grub\x.cfg"), in name order.
std::vector<std::string> MatchingFiles(BuildJob& th, const fs::path& base, const std::string& folder,
                                       const std::string& mask) {
  std::vector<std::string> found;
  auto start = ResolveIn(th, base, folder);
  std::error_code ec;
  // A folder that cannot be resolved or is not a directory gives an empty list.
  if (!start || !fs::is_directory(*start, ec)) return found;
  for (auto it = fs::recursive_directory_iterator(*start, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || !MatchesMask(it->path().filename().string(), mask)) continue;
    // Paths are relative to the base, not to `folder`, and use "\", so each result can be passed
    // back to ResolveIn as a rule path.
    found.push_back(ReplaceAll(it->path().lexically_relative(base).string(), "/", "\\"));
  }
  // Plain byte order: upper-case names sort before lower-case ones.
  std::sort(found.begin(), found.end());
  return found;
}

// The existing regular file of a rule path under the base, or nothing (after writing the
// missing-file line with `missing`).
std::optional<fs::path> ExistingFile(BuildJob& th, const fs::path& base, const std::string& text,
                                     const ResourceString* missing) {
  auto path = ResolveIn(th, base, text);
  if (!path) return std::nullopt;
  std::error_code ec;
  if (fs::is_regular_file(*path, ec)) return path;
  // With a null `missing` the caller gets nothing and no error line is written.
  if (missing) WriteErrorLine(th, base, *missing, ShowRulePath(base, text));
  return std::nullopt;
}

std::string JoinRulePath(const std::string& folder, const std::string& name) {
  // Example: folder "" and "grub.cfg" give "grub.cfg", not "\grub.cfg".
  return folder.empty() ? name : folder + "\\" + name;
}

void Save(const BuildJob& th, const fs::path& file, const std::vector<std::string>& lines) {
  if (!WriteTextLines(file, lines)) th.ctx.log.WriteLog("File not written: " + file.string());
}

}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
  // Only the first "*" is a wildcard; any later one must match literally.
  size_t star = mask.find('*');
  if (star == std::string::npos) return name == mask;
  // The length check keeps prefix and suffix from overlapping: mask "ab*ba" and name "aba" pass
  // both text tests but fail because 3 < 5.
  return name.size() >= mask.size() && StartsWith(name, mask.substr(0, star)) && EndsWith(name, mask.substr(star + 1));
}

void TestoDaSostFile(BuildJob& th, const std::string& f0, const std::string& f1, const std::string& f2,
                     const std::string& f3) {
  const fs::path base = th.Base();
  auto source = ExistingFile(th, base, f0, &rsreplacetextnotfound);
  if (!source) return;
  // "-VIRGOLETTE-", in any case, stands for a double quote in both the search and the replacement
  // text.
  std::string find = ReplaceAllNoCase(f2, "-VIRGOLETTE-", "\"");
  std::string with = ReplaceAllNoCase(f3, "-VIRGOLETTE-", "\"");
  auto lines = ReadTextLines(*source).value_or(std::vector<std::string>{});
  // The replacement runs first, so a replacement holding " @crlf " (blanks included, exact case)
  // puts a line break inside the line.
  for (auto& line : lines) line = ReplaceAll(ReplaceAllNoCase(line, find, with), " @crlf ", "\r\n");
  auto destination = ResolveIn(th, base, f1);
  if (!destination) return;
  // The destination's folders are created; F1 may name F0, which then is overwritten in place.
  MakeFolders(destination->parent_path());
  Save(th, *destination, lines);
}

void TestoDaSost(BuildJob& th, const std::string& f0, const std::string& f1, const std::string& f2,
                 const std::string& f3) {
  std::string mask = FileNamePart(f0);
  // Only the file-name part is searched for "*"; a star in the folder part is taken literally.
  if (mask.find('*') == std::string::npos) {
    TestoDaSostFile(th, f0, f1, f2, f3);
    return;
  }
  std::string format = rsmodifyingfile.Text();
  // The progress message shows only when the resource text has the two "%s"; the files are patched
  // either way.
  bool show = CheckFormat(format, "%s %s", &th.ctx.log);
  for (const auto& file : MatchingFiles(th, th.Base(), FolderPart(f0), mask)) {
    std::string name = FileNamePart(file);
    if (show) th.NotifyPanel(1, FormatText(format, {file, name}));
    // Only F1's folder is used: "boot\*.cfg" to "out\x" saves "boot\grub.cfg" as "out\grub.cfg".
    TestoDaSostFile(th, file, JoinRulePath(FolderPart(f1), name), f2, f3);
  }
}

std::vector<std::string> InsertTextLines(std::vector<std::string> lines, int line_number, const std::string& text) {
  std::vector<std::string> added;
  std::string piece;
  // "@crlf" in any case and "|" both separate lines; the appended "|" flushes the last piece and
  // empty pieces are dropped, so "a@crlf@crlfb" adds "a" and "b".
  for (char c : ReplaceAllNoCase(text, "@crlf", "|") + "|") {
    if (c != '|') {
      piece += c;
    } else if (!piece.empty()) {
      added.push_back(piece);
      piece.clear();
    }
  }
  // A number below 1 leaves the file as it is.
  if (line_number < 1) return lines;
  // Example: with three lines, 1 inserts before the first and 10 appends after the last.
  size_t at = std::min(static_cast<size_t>(line_number - 1), lines.size());
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  return lines;
}

void AggiungiTesto(BuildJob& th, const std::string& f0, const std::string& line_number, const std::string& text) {
  const fs::path base = th.Base();
  // AggiungiTesto keeps "/" in the interpreter, so only the path is turned to "\" here and the
  // inserted text keeps its slashes.
  std::string file_text = ReplaceAll(f0, "/", "\\");
  auto file = ResolveIn(th, base, file_text);
  if (!file) return;
  int n = 0;
  std::string digits = Trim(line_number);
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole trimmed field must be a number: "", "12a" and "1.5" are logged and nothing is
  // written; "-3" parses and then inserts nothing.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) {
    th.ctx.log.WriteLog("AggiungiTesto: line number not valid: " + line_number);
    return;
  }
  std::error_code fec;
  if (fs::is_regular_file(*file, fec)) {
    Save(th, *file, InsertTextLines(ReadTextLines(*file).value_or(std::vector<std::string>{}), n, text));
  } else {
    MakeFolders(file->parent_path());
    // A missing file is created holding just the text, whatever the line number.
    Save(th, *file, InsertTextLines({}, 1, text));
  }
}

std::string ChangeLabelLine(const std::string& line, const std::string& prefix, const std::string& value,
                            std::string& found) {
  auto words = SplitWords(Trim(line));
  // Only lines with more than two words whose first word contains "append" in any case, e.g.
  // "APPEND" or "xappend", are rebuilt.
  if (words.size() <= 2 || LowerAscii(words[0]).find("append") == std::string::npos) return line;
  // A rebuilt line gets two leading blanks, single blanks between words and a trailing blank; its
  // old spacing is lost.
  std::string rebuilt = "  ";
  for (auto& word : words) {
    if (StartsWith(word, prefix)) {
      // Example: prefix "root=LABEL=" turns "root=LABEL=OLD" into "root=LABEL=NEW" and `found`
      // becomes "OLD"; with several such words the last one wins.
      found = word.substr(prefix.size());
      word = prefix + value;
    }
    rebuilt += word + " ";
  }
  return rebuilt;
}

void CercaVolume(BuildJob& th, const std::string& f0, const std::string& prefix, const std::string& value) {
  std::string mask = FileNamePart(f0);
  if (mask.find('*') != std::string::npos) {
    std::string format = rschanginglabel.Text();
    bool show = CheckFormat(format, "%s", &th.ctx.log);
    for (const auto& file : MatchingFiles(th, th.Base(), FolderPart(f0), mask)) {
      if (show) th.NotifyStatus(FormatText(format, {file}));
      CercaVolume(th, file, prefix, value);
    }
    return;
  }
  // Logged before the file is checked, so a missing file still gets this line.
  th.ctx.log.WriteLog("ChangeVolumLabel \\" + f0 + " " + prefix + " " + value);
  auto file = ExistingFile(th, th.Base(), f0, &rschangevolumlabelnotfound);
  if (!file) return;
  auto lines = ReadTextLines(*file).value_or(std::vector<std::string>{});
  // When no line matches, FoundLabel keeps the value it had before.
  for (auto& line : lines) line = ChangeLabelLine(line, prefix, value, th.entry.FoundLabel);
  Save(th, *file, lines);
}

void SostituisciVolume(BuildJob& th, const std::string& f0, const std::string& value) {
  auto file = ExistingFile(th, th.Base(), f0, &rschangevolumlabelnotfound);
  if (!file) return;
  auto lines = ReadTextLines(*file).value_or(std::vector<std::string>{});
  for (auto& line : lines) {
    auto words = SplitWords(Trim(line));
    // The first word must be exactly "linux" or "search", but the label is replaced anywhere in
    // that line, in any case.
    if (!words.empty() && (words[0] == "linux" || words[0] == "search"))
      line = ReplaceAllNoCase(line, th.entry.FoundLabel, value);
  }
  Save(th, *file, lines);
}

std::string UuidOfLine(const std::string& line) {
  size_t at = FindNoCase(line, "UUID=");
  if (at == std::string::npos) return {};
  size_t blank = line.find(' ', at);
  if (blank == std::string::npos) return {};
  // The blank is kept: "root=UUID=1234 ro" gives "UUID=1234 ", and "UUID=" with no blank after it
  // gives "".
  return line.substr(at, blank - at + 1);
}

void CopyIDFromFile(BuildJob& th, const std::string& f0, const std::string& f1) {
  const fs::path base = th.Base();
  auto origin = ExistingFile(th, base, f0, nullptr);
  if (!origin) return;
  th.ctx.log.WriteLog("Found file origin= " + f0);
  std::string id;
  for (const auto& line : ReadTextLines(*origin).value_or(std::vector<std::string>{})) {
    if (!ContainsNoCase(line, "UUID=")) continue;
    id = UuidOfLine(line);
    // The first line that yields an identifier wins.
    if (!id.empty()) break;
  }
  // Without an identifier F1 is left untouched and no error line is written; a missing F0 is
  // silent too.
  if (id.empty()) return;
  th.ctx.log.WriteLog("found UUID= " + id);
  auto destination = ExistingFile(th, base, f1, &rscopyidfromfilenotfound);
  if (!destination) return;
  th.ctx.log.WriteLog("Found file destination= " + f1);
  auto lines = ReadTextLines(*destination).value_or(std::vector<std::string>{});
  for (auto& line : lines) {
    std::string rebuilt;
    // Every line is rebuilt with single blanks and a trailing blank, placeholder or not; the
    // identifier's own blank then leaves two blanks after it.
    for (auto word : SplitWords(Trim(line))) {
      size_t at = FindNoCase(word, "UUIDdaSostituire");
      if (at != std::string::npos) {
        // Only the first occurrence in each word is replaced.
        word.replace(at, std::string("UUIDdaSostituire").size(), id);
        th.ctx.log.WriteLog("Replaced the UUID with " + id);
      }
      rebuilt += word + " ";
    }
    line = rebuilt;
  }
  Save(th, *destination, lines);
}

std::string BracedValue(const std::string& line) {
  if (line.size() < 6) return {};
  size_t open = line.rfind('{');
  size_t close = line.rfind('}');
  // Example: "device {abc}" has "{" at 7 and gives "abc"; "x{a}" is too short, and a last "{"
  // after the last "}" gives "".
  if (open == std::string::npos || close == std::string::npos || open < 5 || close < open) return {};
  return line.substr(open + 1, close - open - 1);
}

void PrendiValore(BuildJob& th, const std::string& f0, const std::string& f1) {
  auto file = ExistingFile(th, th.Base(), f0, &rsprendivalorenotfound);
  if (!file) return;
  for (const auto& line : ReadTextLines(*file).value_or(std::vector<std::string>{})) {
    // The test is an exact prefix, so "devicex" lines are read for "device" too.
    if (!StartsWith(line, f1)) continue;
    // A line without braces (or before any braced line) gives nothing: the value is
    // only ever taken from bcdedit's "{...}" identifiers.
    std::string value = BracedValue(line);
    // The "{default}" and "{bootmgr}" names are skipped.
    if (value.empty() || value == "default" || value == "bootmgr") continue;
    // Each later line that qualifies overwrites the value, so the last one wins; other F1 texts
    // store nothing.
    if (f1 == "device") th.target.DeviceValue = value;
    if (f1 == "identifier") th.target.IdentifierValue = value;
  }
}

}  // namespace velmo
