/*
 * ASCII-only helpers for case folding, comparing, searching, replacing and trimming byte strings,
 * plus reading and writing line-based text files. The case-insensitive functions rest on the
 * one-character LowerAscii. EqualsNoCase compares slices for FindNoCase, and both ReplaceAll
 * variants share ReplaceEach, differing only in the search function they pass in. Reading goes
 * through ReadFile; writing goes through JoinCrLf and then WriteFileAtomically.
 */
#include "app/ascii_text.h"

#include "platform/files.h"

namespace velmo {

// Only 'A'..'Z' change; every other byte, including those of 128 and up, passes through unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Unequal lengths fail at once; equal lengths are compared byte by byte after folding.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

size_t FindNoCase(std::string_view text, std::string_view part, size_t from) {
  // An empty part, or one longer than the text, finds nothing. A from past the last possible start
  // also finds nothing, because the loop never runs.
  if (part.empty() || part.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + part.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, part.size()), part)) return i;
  return std::string_view::npos;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  // An empty part counts as contained here, even though FindNoCase reports no match for it.
  return part.empty() || FindNoCase(text, part) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

namespace {

// Copies the text between matches and puts with in place of each match. The next search starts
// after the match, so matches never overlap: "aaa" with "aa" replaced by "b" gives "ba".
template <typename Find>
std::string ReplaceEach(std::string_view text, std::string_view find, std::string_view with, Find find_from) {
  // An empty find would match at every position, so the text is returned unchanged.
  if (find.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  for (size_t at; (at = find_from(start)) != std::string_view::npos; start = at + find.size()) {
    out.append(text.substr(start, at - start));
    out.append(with);
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view with) {
  return ReplaceEach(text, find, with, [&](size_t from) { return FindNoCase(text, find, from); });
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with) {
  return ReplaceEach(text, find, with, [&](size_t from) { return text.find(find, from); });
}

std::string ReplaceFirstNoCase(std::string_view text, std::string_view find, std::string_view with) {
  size_t at = FindNoCase(text, find);
  // When nothing matches, or find is empty, the text comes back unchanged.
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at));
  out.append(with);
  out.append(text.substr(at + find.size()));
  return out;
}

// Cuts every byte up to 32 (blank, tab, CR, LF and other controls) at both ends. Bytes are read as
// unsigned so UTF-8 bytes stay. An all-blank text gives an empty string.
std::string Trim(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file) {
  std::optional<std::string> text = ReadFile(file);
  if (!text) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  const std::string& s = *text;
  // Each CR or LF ends a line, and an LF right after a CR is skipped so CR LF ends only one line:
  // "a\r\n\nb" gives "a", "", "b".
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // Text after the last line end is kept only when it is not empty. So "a\n" and "a" both give one
  // line, and an empty file gives none.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  // Every line, including the last, ends with CR LF; an empty vector gives an empty string.
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

bool WriteTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  return WriteFileAtomically(file, JoinCrLf(lines));
}

}  // namespace velmo
