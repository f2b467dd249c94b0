/*
 * Extracts from catalogue menu lines and from syslinux or GRUB menu files the paths they load, and
 * finds an entry's position in a menu. Split and Lower are local helpers; the public functions are
 * plain string scanners with no shared state.
 */
#include "support/boot_families.h"

#include <algorithm>
#include <sstream>

namespace velmo {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Empty pieces are dropped, so repeated separators count as one: "a||b" split on '|' gives {"a",
// "b"}. With ' ' as separator, tabs and CR split too, which strips the CR of CR LF lines.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    if (c == sep || (sep == ' ' && (c == '\t' || c == '\r'))) {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

}  // namespace

std::vector<std::string> BootedPaths(const std::string& name, const std::string& value) {
  std::vector<std::string> paths;
  std::vector<std::string> fields = Split(value, '|');
  // A PathMenuEFI value without any '|' is itself the path.
  if (name == "PathMenuEFI" && fields.size() == 1) return {fields[0]};
  // Field 0 is never searched; only the fields after the first '|' name files.
  for (size_t i = 1; i < fields.size(); ++i) {
    std::vector<std::string> words = Split(fields[i], ' ');
    for (size_t w = 0; w < words.size(); ++w) {
      std::string low = Lower(words[w]);
      if ((low == "kernel" || low == "linux" || low == "initrd" || low == "chainloader") && w + 1 < words.size()) {
        // After kernel, linux or chainloader only the first following path is taken; after initrd
        // every following word that starts with '/' is taken, up to the first one that does not.
        for (size_t k = w + 1; k < words.size() && words[k].front() == '/'; ++k) {
          paths.push_back(words[k]);
          if (low != "initrd") break;
        }
      } else if (low.rfind("initrd=", 0) == 0) {
        // substr(7) drops the seven characters of "initrd=", so "initrd=/a,/b" yields /a and /b.
        for (const std::string& p : Split(words[w].substr(7), ',')) paths.push_back(p);
      } else if (i == 2 && w == 0 && words[w].front() == '/' &&
                 Lower(fields[1]).find("vesamenu.c32") != std::string::npos) {
        paths.push_back(words[w]);  // the menu file vesamenu.c32 opens
      }
    }
  }
  return paths;
}

std::vector<std::string> MenuFilePaths(const std::string& menu) {
  std::vector<std::string> paths;
  std::istringstream in(menu);
  for (std::string line; std::getline(in, line);) {  // lines may end in CR LF
    std::vector<std::string> words = Split(line, ' ');
    if (words.empty()) continue;
    std::string first = Lower(words[0]);
    if (first == "kernel" || first == "linux" || first == "linuxefi" || first == "configfile" ||
        first == "chainloader") {
      if (words.size() > 1 && words[1].front() == '/') paths.push_back(words[1]);
    } else if (first == "initrd" || first == "initrdefi") {
      for (size_t k = 1; k < words.size() && words[k].front() == '/'; ++k) paths.push_back(words[k]);
    } else if (first == "append") {
      for (const std::string& w : words)
        if (Lower(w).rfind("initrd=", 0) == 0)
          for (const std::string& p : Split(w.substr(7), ',')) paths.push_back(p);
    }
  }
  return paths;
}

int MenuIndex(const std::string& menu, const std::string& item, const std::string& name) {
  int index = 0;
  size_t at = 0;
  // Every match of item counts toward the index; the text from the match to the next newline is
  // tested for name. The newline search starts one past the match, so an item that begins with
  // "\n" is not cut at its own newline; at then moves past item so the same match is not found
  // again. Example: two lines "menuentry \"A\"" and "menuentry \"B\"", name B gives 1.
  while ((at = menu.find(item, at)) != std::string::npos) {
    size_t end = menu.find('\n', at + 1);
    std::string line = menu.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.find(name) != std::string::npos) return index;
    ++index;
    at += item.size();
  }
  return -1;
}

}  // namespace velmo
