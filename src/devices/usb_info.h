#pragma once
// USB_info: one volume offered as the build target, filled by discovery. A plain
// record: the fields of the Windows program in their order, then what Linux needs to
// act on the volume (its device node, its disk, its mount point, the unit identity the
// blacklist stores). A string the system could not report holds the text of
// `rsunknown`; the two sizes stay 0.

#include <string>

namespace velmo {

struct USB_info {
  std::string Letter;        // the volume's root: its mount point, or its device node when not mounted
  std::string VolumeLabel;   // "" when the file system has no label, "Unknown" when it could not be read
  std::string DiskIndex;     // number of the disk in discovery order ("hd" + DiskIndex in the report)
  std::string VolumeSerial;  // "XXXX-XXXX"
  std::string FileSystem;    // "FAT32" or "NTFS" for every offered volume
  std::string Model;         // vendor and model of the disk
  double TotalSize = 0;      // bytes
  double FreeSpace = 0;      // bytes
  std::string DriveType;     // "2" removable, "3" fixed
  std::string PnpSerial;     // the disk's serial
  std::string TotalSectors;  // sectors of the whole disk, in its logical sector size

  // Linux.
  std::string Device;          // "/dev/sdb1" (or "/dev/sdb" for a file system on the whole disk)
  std::string DiskDevice;      // "/dev/sdb"
  std::string MountPoint;      // empty when not mounted
  std::string UnitId;          // stable identity of the disk, as the blacklist stores it
  std::string PartitionTable;  // "dos", "gpt" or empty
  int PartitionNumber = 0;     // 0: the file system covers the whole disk
  std::string FsType;          // the name Linux uses ("vfat", "ntfs", ...)

  bool Mounted() const { return !MountPoint.empty(); }
};

}  // namespace velmo
