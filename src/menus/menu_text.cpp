/*
 * Provides the string and file helpers the menu writers and converters share. They split and join
 * words and "|" lists, take path parts at either kind of slash, quote text for GRUB2 and write
 * whole menu files. A blank here means only a space or a tab.
 */
#include "menus/menu_text.h"

#include <system_error>

#include "app/ascii_text.h"
#include "platform/files.h"

namespace velmo::menus {

namespace fs = std::filesystem;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitList(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // The "<=" lets the piece after a trailing separator be seen: "a| b|" gives "a", "b" and an
  // empty last piece, which is dropped. Only leading spaces are trimmed.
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
    // Words are joined by single spaces, so runs of blanks in the source come out as one.
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

std::string ReduceBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Only spaces are merged; tabs stay as they are.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string LowerFirst(std::string_view text) {
  std::string out(text);
  if (!out.empty()) out[0] = LowerAscii(out[0]);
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
  // A leading dot counts as part of the name, so ".cfg" stays ".cfg" while "menu.tar.gz" gives
  // "menu.tar".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool WriteMenuFile(const fs::path& file, const std::vector<std::string>& lines, std::string* error) {
  std::error_code ec;
  // Errors from creating the folders are not reported here; they show up as the write failing.
  fs::create_directories(file.parent_path(), ec);
  if (WriteFileAtomically(file, JoinCrLf(lines))) return true;
  if (error) *error = "cannot write " + file.string();
  return false;
}

std::string GrubQuoted(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Each special character gets a backslash in front: a$b"c becomes a\$b\"c.
    if (c == '\\' || c == '"' || c == '$') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace velmo::menus
