#pragma once
// Raw access to device nodes (a disk, a partition, or an image file standing in for
// one): the first bytes, and what the probing library recognises on them.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace velmo {

// The first `bytes` bytes of a device; empty when they cannot all be read.
std::string ReadDeviceHead(const std::string& device, std::size_t bytes);

// Writes `bytes` at the very start of a device and waits until the device has them
// (a boot record must be on the stick, not in a cache, before the unit is pulled).
bool WriteDeviceHead(const std::string& device, const std::string& bytes);

}  // namespace velmo
