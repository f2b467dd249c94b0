/*
 * Describes the process and system from the effective user's passwd entry, /proc/self/exe,
 * /etc/os-release and uname.
 */
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

#include "platform/this_process.h"

namespace velmo {

std::string CurrentUserName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
  return std::to_string(::geteuid());
}

bool RunningAsRoot() { return ::geteuid() == 0; }

std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path AccountHomeFolder() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string OperatingSystemName() {
  std::string name = "Linux ";
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    // The last PRETTY_NAME line wins, with its surrounding quotes stripped; without the file the
    // name stays "Linux ".
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      name = line.substr(12);
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      name += " ";
    }
  }
  utsname u{};
  ::uname(&u);
  std::string machine = u.machine;
  // Both x86_64 and aarch64 count as 64-bit; any other machine, such as i686 or armv7l, is
  // reported as x32.
  return name + (machine == "x86_64" || machine == "aarch64" ? " x64" : " x32");
}

}  // namespace velmo
