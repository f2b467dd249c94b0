/*
 * Reads one menu file under a root folder and walks it line by line, collecting a message for each
 * fault instead of stopping at the first one. The state kept from line to line tracks an open TEXT
 * block, the depth of MENU BEGIN nesting, the current label and whether it has a kernel, and the
 * last kernel named, so that a following APPEND can be checked as a sub-menu reference.
 */
#pragma once
// A structural check of syslinux/isolinux menu files, as vesamenu.c32 reads them.

#include <filesystem>
#include <string>
#include <vector>

#include "menus/menu_text.h"
#include "support/temp_dir.h"

namespace velmo {

// Problems found in root/file: line ends, unknown directives, unclosed TEXT HELP and
// MENU BEGIN blocks, labels without a kernel, sub-menus that name missing files.
inline std::vector<std::string> SyslinuxProblems(const std::filesystem::path& root, const std::string& file) {
  std::vector<std::string> problems;
  std::optional<std::string> text = ReadText(root / file);
  if (!text) return {file + ": missing"};
  for (size_t i = 0; i < text->size(); ++i)
    if ((*text)[i] == '\n' && (i == 0 || (*text)[i - 1] != '\r')) problems.push_back(file + ": bare LF");
  // If the lines cannot be read, the walk sees no lines and adds no line problems.
  auto lines = ReadTextLines(root / file).value_or(std::vector<std::string>{});
  static const std::vector<std::string> known = {"default", "prompt", "timeout", "label", "menu",  "kernel",  "append",
                                                 "initrd",  "text",   "f1",      "linux", "com32", "ipappend"};
  bool in_help = false;
  int depth = 0;
  std::string open_label;
  // It starts as true, so the lines before the first label never count as a label without a
  // kernel.
  bool label_has_kernel = true;
  std::string previous_kernel;
  auto close_label = [&] {
    if (!label_has_kernel) problems.push_back(file + ": label without kernel: " + open_label);
  };
  for (const std::string& line : lines) {
    auto words = menus::SplitWords(line);
    if (in_help) {
      // Inside a TEXT block, every line is skipped until one whose first word is ENDTEXT, in any
      // case.
      if (!words.empty() && menus::EqualsNoCase(words[0], "endtext")) in_help = false;
      continue;
    }
    if (words.empty() || words[0][0] == '#') continue;
    std::string first = menus::LowerAscii(words[0]);
    if (std::find(known.begin(), known.end(), first) == known.end()) {
      problems.push_back(file + ": unknown directive: " + line);
      continue;
    }
    if (first == "text") in_help = true;
    if (first == "menu" && words.size() > 1) {
      std::string second = menus::LowerAscii(words[1]);
      if (second == "begin") ++depth;
      if (second == "end") --depth;
      // MENU DISABLE marks the current label as needing no kernel.
      if (second == "disable") label_has_kernel = true;
    }
    if (first == "label") {
      close_label();
      open_label = line;
      label_has_kernel = false;
    }
    if (first == "kernel" || first == "linux" || first == "com32") {
      label_has_kernel = true;
      previous_kernel = words.size() > 1 ? words[1] : "";
    }
    // After /vesamenu.c32, an APPEND names a menu file; substr(1) drops its leading slash so that
    // "/boot/x.cfg" is looked up as root/"boot/x.cfg", and the error_code form keeps exists from
    // throwing.
    if (first == "append" && previous_kernel == "/vesamenu.c32" && words.size() > 1) {
      std::error_code ec;
      if (!std::filesystem::exists(root / words[1].substr(1), ec))
        problems.push_back(file + ": sub-menu not written: " + words[1]);
    }
  }
  // The last label is checked here, because no later label closes it.
  close_label();
  if (in_help) problems.push_back(file + ": TEXT HELP without ENDTEXT");
  if (depth != 0) problems.push_back(file + ": MENU BEGIN and MENU END do not match");
  return problems;
}

}  // namespace velmo
