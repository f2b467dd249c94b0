/*
 * Fills a VolumeNow from a blkid probe of the device, and its size and free space from statvfs
 * when it is mounted or from the FAT32 header when it is not.
 */
#include "devices/volume_read.h"

#include <cctype>

#include "app/ascii_text.h"
#include "devices/fat_volume.h"

namespace velmo {

VolumeNow ReadVolumeNow(const DeviceSystem& system, const USB_info& volume) {
  VolumeNow now;
  if (system.accessible(volume.Device, false)) {
    DeviceTags tags = system.probe(volume.Device).value_or(DeviceTags{});
    if (tags.count("TYPE")) {
      now.type = tags["TYPE"];
      if (tags.count("VERSION")) now.version = tags["VERSION"];
      now.label = tags.count("LABEL") ? tags["LABEL"] : "";
      std::string hex;
      // Only the UUID's hex digits are kept, upper-cased: "1a2b-3c4d" gives serial "1A2B3C4D", and
      // a 16-digit UUID keeps its last 8 digits. Any other length leaves serial empty.
      for (char c : tags["UUID"])
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += UpperAscii(c);
      if (hex.size() == 8) now.serial = hex;
      if (hex.size() == 16) now.serial = hex.substr(8);
    }
  }
  if (volume.Mounted()) {
    if (auto space = system.space(volume.MountPoint)) {
      now.total = space->first;
      now.free = space->second;
    }
  } else if (now.type.value_or(volume.FsType) == "vfat" && system.accessible(volume.Device, false)) {
    if (auto fat = ReadFat32Space(system.read_head(volume.Device, kFatHeadBytes))) {
      now.total = fat->total;
      now.free = fat->free;
    }
  }
  return now;
}

}  // namespace velmo
