/*
 * Builds the setfacl command that would grant a user read or read-write access to device nodes,
 * and checks whether this process may open a node; neither one changes any right.
 */
#include "devices/device_rights.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/this_process.h"

namespace velmo {

std::string GrantCommand(const std::string& user, const std::vector<std::string>& devices, bool write) {
  std::vector<std::string> argv = {"sudo", "setfacl", "-m", "u:" + user + (write ? ":rw" : ":r")};
  argv.insert(argv.end(), devices.begin(), devices.end());
  return QuoteCommandLine(argv);
}

bool DeviceAccessible(const std::string& device, bool write) { return MayOpen(device, write); }

}  // namespace velmo
