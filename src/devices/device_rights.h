#pragma once
// Rights on device nodes. Disk nodes belong to root (and the "disk" group) on most
// systems; a desktop user reads and writes them only through udisks or an ACL. When
// VELMO lacks the right it says so with a command that grants it until the unit is
// unplugged, and changes nothing.

#include <string>
#include <vector>

#include "platform/this_process.h"

namespace velmo {

// "sudo setfacl -m u:alice:rw /dev/sdb1 /dev/sdb" (r when only reading is needed).
std::string GrantCommand(const std::string& user, const std::vector<std::string>& devices, bool write);
// Whether this process may open the node for reading (and writing).
bool DeviceAccessible(const std::string& device, bool write);

}  // namespace velmo
