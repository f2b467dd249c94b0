#include "devices/device_rights.h"

#include <pwd.h>
#include <unistd.h>

#include "platform/process.h"

namespace velmo {

std::string GrantCommand(const std::string& user, const std::vector<std::string>& devices, bool write) {
  std::vector<std::string> argv = {"sudo", "setfacl", "-m", "u:" + user + (write ? ":rw" : ":r")};
  argv.insert(argv.end(), devices.begin(), devices.end());
  return QuoteCommandLine(argv);
}

bool DeviceAccessible(const std::string& device, bool write) {
  return ::access(device.c_str(), write ? (R_OK | W_OK) : R_OK) == 0;
}

std::string CurrentUserName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
  return std::to_string(::geteuid());
}

bool RunningAsRoot() { return ::geteuid() == 0; }

}  // namespace velmo
