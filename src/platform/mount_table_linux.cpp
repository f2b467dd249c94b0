/*
 * Finds the mountinfo entry for a folder and classifies the device behind it. FindMountIn splits
 * the text into lines and each line into blank-separated fields, unescapes the mount point, and
 * after the "-" that ends the variable optional fields takes the file-system type and the source;
 * a later matching line replaces an earlier one. MountRootedAt resolves the folder first, so its
 * path matches the kernel's, and IsPluggableBlockDevice looks the device up under
 * /sys/class/block.
 */
#include <vector>

#include "platform/files.h"
#include "platform/mount_table.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// mountinfo escapes blanks and a few others as "\ooo".
std::string Unescape(std::string_view s) {
  auto oct = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Decodes only a backslash followed by three octal digits: "\040" gives 4*8+0 = 32, a blank;
    // any other backslash is kept as it is.
    if (s[i] == '\\' && i + 3 < s.size() && oct(s[i + 1]) && oct(s[i + 2]) && oct(s[i + 3])) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    // Runs of blanks produce no empty fields.
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace

std::optional<MountEntry> FindMountIn(std::string_view mountinfo, std::string_view mount_point) {
  std::optional<MountEntry> found;
  size_t start = 0;
  while (start < mountinfo.size()) {
    size_t end = mountinfo.find('\n', start);
    if (end == std::string_view::npos) end = mountinfo.size();
    auto f = Fields(mountinfo.substr(start, end - start));
    start = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    if (f.size() < 7 || Unescape(f[4]) != mount_point) continue;
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // Skipped when no "-" is found, or when the type or source after it is missing.
    if (dash + 2 >= f.size()) continue;
    found = MountEntry{Unescape(f[4]), std::string(f[dash + 1]), Unescape(f[dash + 2])};
  }
  return found;
}

std::optional<MountEntry> MountRootedAt(const fs::path& folder) {
  std::error_code ec;
  fs::path real = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  auto text = ReadFile("/proc/self/mountinfo");
  if (!text) return std::nullopt;
  return FindMountIn(*text, real.string());
}

bool IsPluggableBlockDevice(const std::string& source) {
  std::error_code ec;
  fs::path device = fs::canonical(source, ec);
  if (ec || device.parent_path() != "/dev") return false;
  std::string name = device.filename().string();
  if (name.rfind("loop", 0) == 0) return true;
  fs::path sys = fs::canonical(fs::path("/sys/class/block") / name, ec);
  if (ec) return false;
  // The resolved sysfs path of a device attached through USB contains "/usb".
  if (sys.string().find("/usb") != std::string::npos) return true;
  // A partition's "removable" is its disk's, one folder up.
  fs::path disk = fs::exists(sys / "partition", ec) ? sys.parent_path() : sys;
  auto removable = ReadFile(disk / "removable");
  return removable && !removable->empty() && (*removable)[0] == '1';
}

}  // namespace velmo
