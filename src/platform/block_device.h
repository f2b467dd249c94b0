#pragma once
// Raw access to device nodes (a disk, a partition, or an image file standing in for
// one): the first bytes, and what the probing library recognises on them.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "platform/descriptor.h"

namespace velmo {

// The first `bytes` bytes of a device; empty when they cannot all be read.
std::string ReadDeviceHead(const std::string& device, std::size_t bytes);

// Writes `bytes` at the very start of a device and waits until the device has them
// (a boot record must be on the stick, not in a cache, before the unit is pulled).
bool WriteDeviceHead(const std::string& device, const std::string& bytes);

// `device` opened for reading (and writing when `write`), close-on-exec, never as this
// process's controlling terminal, and checked to be a block device once open (so the
// node cannot be swapped between the check and the open). None otherwise, with `error`
// set: "cannot open <device>: <reason>" or "<device> is not a block device".
Descriptor OpenBlockDevice(const std::string& device, bool write, std::string& error);

// What libblkid recognises on a device, by the names `blkid -p` prints: TYPE, VERSION,
// LABEL, UUID, USAGE for a file system, PTTYPE and PTUUID for a partition table,
// PART_ENTRY_* for a partition. Empty when nothing (or more than one file system, which
// is no answer either) is recognised; nothing when the device cannot be opened or read.
// Each device is probed on its own, so one that fails says nothing about the others.
using DeviceTags = std::map<std::string, std::string>;
std::optional<DeviceTags> ProbeDevice(const std::string& device);

}  // namespace velmo
