#include "builder/rule_text.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace velmo {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsFieldEnd(char c) { return c == '|' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> SplitRuleArguments(std::string_view text) {
  std::vector<std::string> fields;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && text[i] == ' ') ++i;
    std::string field;
    while (i < n && !IsFieldEnd(text[i])) {
      char c = text[i];
      field += c;
      ++i;
      if (c != '"' && c != '\'') continue;
      // A quoted part: "|" does not split it; a doubled quote does not end it.
      while (i < n) {
        if (text[i] == c) {
          field += c;
          ++i;
          if (i < n && text[i] == c) {
            field += c;
            ++i;
            continue;
          }
          break;
        }
        field += text[i++];
      }
    }
    if (!field.empty()) fields.push_back(field);
    ++i;  // the delimiter
  }
  return fields;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

size_t FindNoCase(std::string_view text, std::string_view part, size_t from) {
  if (part.empty() || part.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + part.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, part.size()), part)) return i;
  return std::string_view::npos;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return part.empty() || FindNoCase(text, part) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  for (size_t at; (at = FindNoCase(text, find, start)) != std::string_view::npos; start = at + find.size()) {
    out.append(text.substr(start, at - start));
    out.append(with);
  }
  out.append(text.substr(start));
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  for (size_t at; (at = text.find(find, start)) != std::string_view::npos; start = at + find.size()) {
    out.append(text.substr(start, at - start));
    out.append(with);
  }
  out.append(text.substr(start));
  return out;
}

std::string Trim(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file) {
  auto content = ReadFile(file);
  if (!content) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  const std::string& s = *content;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool WriteTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string content;
  for (const auto& line : lines) content += line + "\r\n";
  return WriteFileAtomically(file, content);
}

}  // namespace velmo
