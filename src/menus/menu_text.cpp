#include "menus/menu_text.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/files.h"

namespace velmo::menus {

namespace fs = std::filesystem;

namespace {

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitList(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    size_t first = piece.find_first_not_of(' ');
    if (first != std::string_view::npos) pieces.emplace_back(piece.substr(first));
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (IsBlank(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string JoinWords(const std::vector<std::string>& words, size_t from) {
  std::string out;
  for (size_t i = from; i < words.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerChar(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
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

std::string ReplaceFirstNoCase(std::string_view text, std::string_view find, std::string_view with) {
  size_t at = FindNoCase(text, find);
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at));
  out.append(with);
  out.append(text.substr(at + find.size()));
  return out;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string Trim(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  size_t last = text.size();
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

std::string ReduceBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string LowerFirst(std::string_view text) {
  std::string out(text);
  if (!out.empty()) out[0] = LowerChar(out[0]);
  return out;
}

std::string FileNameOf(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string BaseNameOf(std::string_view path) {
  std::string name = FileNameOf(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::optional<std::vector<std::string>> ReadLines(const fs::path& file) {
  std::optional<std::string> text = ReadFile(file);
  if (!text) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text->size(); ++i) {
    char c = (*text)[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

bool WriteMenuFile(const fs::path& file, const std::vector<std::string>& lines, std::string* error) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (WriteFileAtomically(file, JoinCrLf(lines))) return true;
  if (error) *error = "cannot write " + file.string();
  return false;
}

namespace {

std::optional<std::string> MatchEntry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / name, ec))) return name;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  std::optional<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string candidate = entry.path().filename().string();
    // The smallest match, so that the choice does not depend on the listing order.
    if (EqualsNoCase(candidate, name) && (!found || candidate < *found)) found = candidate;
  }
  return found;
}

bool StaysInside(const fs::path& base, const fs::path& path) {
  std::error_code ec;
  fs::path b = fs::weakly_canonical(base, ec);
  if (ec) return false;
  fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  fs::path relative = p.lexically_relative(b);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::optional<fs::path> ResolveUnder(const fs::path& base, std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&]() -> bool {
    if (part.empty() || part == ".") {
      part.clear();
      return true;
    }
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      if (part.find(':') != std::string::npos) return false;  // a drive such as "C:"
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (char c : text) {
    if (c == '\\' || c == '/') {
      if (!flush()) return std::nullopt;
    } else {
      part += c;
    }
  }
  if (!flush()) return std::nullopt;
  fs::path path = base;
  bool exists = true;
  for (const auto& p : parts) {
    std::optional<std::string> match = exists ? MatchEntry(path, p) : std::nullopt;
    if (!match) exists = false;
    path /= match ? *match : p;
  }
  if (!StaysInside(base, path)) return std::nullopt;
  return path;
}

bool FileExistsUnder(const fs::path& base, std::string_view text) {
  std::optional<fs::path> path = ResolveUnder(base, text);
  std::error_code ec;
  return path && fs::is_regular_file(*path, ec);
}

std::string ShowUnder(const fs::path& base, std::string_view text) {
  std::string shown = base.string();
  while (!shown.empty() && shown.back() == '/') shown.pop_back();
  std::string rest = ReplaceAll(text, "\\", "/");
  size_t start = rest.find_first_not_of('/');
  return shown + "/" + (start == std::string::npos ? "" : rest.substr(start));
}

std::string GrubQuoted(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"' || c == '$') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace velmo::menus
