#pragma once
// What a volume's file system says now: label, serial, size and free space. A mounted
// volume is asked through statvfs, an unmounted FAT32 one through its header; label
// and serial come from libblkid's probe of the device.

#include <cstdint>
#include <optional>
#include <string>

#include "devices/device_system.h"
#include "devices/usb_info.h"

namespace velmo {

struct VolumeNow {
  std::optional<std::string> type, version, label;  // blkid's TYPE, VERSION, LABEL
  std::optional<std::string> serial;                // 8 hex digits
  std::optional<std::int64_t> total, free;
};

VolumeNow ReadVolumeNow(const DeviceSystem& system, const USB_info& volume);

}  // namespace velmo
