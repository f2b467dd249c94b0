/*
 * Adds a Secure Boot guard after each kernel load inside the menuentry and submenu blocks of the
 * GRUB menus in boot/grub. When the load fails and $lockdown is "y", the guard shows the refusal
 * text, waits, and reloads the menu's own file. GuardSecureBootMenus runs GuardKernelLoads on each
 * .cfg file in name order and rewrites only the files whose lines changed. A load already followed
 * by the guard's first line is skipped, so a second run changes nothing.
 */
#include "menus/secure_boot_menu.h"

#include <algorithm>

#include "app/context.h"
#include "menus/menu_text.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The first line of the guard; it also tells a guarded file.
constexpr const char* kGuardHead = "if [ \"$?\" != \"0\" ]; then";

// linux and linuxefi always count. A chainloader counts unless its last word starts with "+",
// which chains a sector.
bool IsKernelLoad(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  const std::string first = menus::LowerAscii(words[0]);
  if (first == "linux" || first == "linuxefi") return true;
  // "chainloader +1" reads a BIOS boot sector: refused under UEFI whatever Secure Boot says.
  return first == "chainloader" && words.size() > 1 && words.back().rfind('+', 0) != 0;
}

std::string IndentOf(const std::string& line) {
  // A line that is all blanks gives an empty indent.
  return line.substr(0, line.find_first_not_of(" \t") == std::string::npos ? 0 : line.find_first_not_of(" \t"));
}

}  // namespace

std::vector<std::string> GuardKernelLoads(const std::vector<std::string>& lines, const std::string& menu) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  int depth = 0;  // braces open inside menuentry blocks
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    out.push_back(line);
    const std::string trimmed = menus::Trim(line);
    const std::vector<std::string> words = menus::SplitWords(trimmed);
    // Outside a block, only a menuentry or submenu line ending in "{" matters; every line is
    // copied before any test.
    if (depth == 0) {
      if (!words.empty() && (words[0] == "menuentry" || words[0] == "submenu") && !trimmed.empty() &&
          trimmed.back() == '{')
        depth = 1;
      continue;
    }
    if (!trimmed.empty() && trimmed.back() == '{') ++depth;
    // A line ending in "{" opens a level and a line starting with "}" closes one, so "} else {"
    // leaves the depth unchanged.
    if (trimmed == "}" || (!trimmed.empty() && trimmed.front() == '}')) --depth;
    // A load on the line that closes the block is not guarded. The load line has already been
    // copied, so the guard lands right after it.
    if (depth <= 0 || !IsKernelLoad(words)) continue;
    if (i + 1 < lines.size() && menus::Trim(lines[i + 1]) == kGuardHead) continue;
    const std::string in = IndentOf(line);
    // The guard reloads `menu`, the file's own path such as /boot/grub/linux.cfg, after ten
    // seconds.
    out.insert(out.end(), {in + kGuardHead, in + "  if [ \"$lockdown\" = \"y\" ]; then",
                           in + "    echo \"" + menus::GrubQuoted(kSecureBootRefusedText) + "\"",
                           in + "    echo \"Back to the menu...\"", in + "    sleep 10", in + "    configfile " + menu,
                           in + "  fi", in + "fi"});
  }
  return out;
}

std::vector<fs::path> GuardSecureBootMenus(AppContext& ctx, const fs::path& output) {
  std::vector<fs::path> changed;
  std::error_code ec;
  fs::path folder = output / "boot" / "grub";
  std::vector<fs::path> files;
  // A listing error, or a missing boot/grub folder, simply leaves fewer or no files.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && menus::EndsWithNoCase(it->path().filename().string(), ".cfg"))
      files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    auto lines = ReadTextLines(file);
    if (!lines) continue;
    std::vector<std::string> guarded = GuardKernelLoads(*lines, "/boot/grub/" + file.filename().string());
    // Files whose lines come back unchanged are not rewritten.
    if (guarded == *lines) continue;
    std::string error;
    if (menus::WriteMenuFile(file, guarded, &error)) {
      changed.push_back(file);
    } else {
      ctx.log.WriteLog("Secure Boot guard not written to " + file.string() + ": " + error);
    }
  }
  // The count includes only the files that were actually written.
  ctx.log.WriteLog("Secure Boot guards in " + std::to_string(changed.size()) + " menu files");
  return changed;
}

}  // namespace velmo
