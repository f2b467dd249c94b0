#pragma once
// Discovery of the volumes that may serve as the build target, as a pure function of
// what the machine says: lsblk's tree, a few facts from sysfs and libblkid, the mounts,
// and the settings. The real scan (device_system.h) only gathers these inputs, so every
// rule here is table-tested on recorded layouts.
//
// The rules, in this order for each disk in lsblk's order:
//  - a disk that holds a mount of /, /usr, /home, /boot (or below it) or a swap area is
//    the running system's disk and is never offered, nor warned about;
//  - only the first volume of a disk is examined (a partition holding a file system or
//    nothing recognisable, or the whole disk when it carries a file system itself);
//  - a volume whose file system could not be recognised is listed after the scan;
//  - with HideHD on, only removable disks (sysfs "removable", or a USB transport);
//  - exFAT and FAT (12/16) volumes, and NTFS ones when NTFS is not allowed, are warned
//    about unless their unit is blacklisted;
//  - FAT32 is offered, NTFS when allowed, then the blacklist (unit identities in BLUnit)
//    removes what it names.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_port.h"
#include "devices/block_devices.h"
#include "devices/usb_info.h"

namespace velmo {

class Settings;

// What the machine told the gatherer beyond lsblk, per kernel name ("sdb", "sdb1").
struct NodeFacts {
  std::optional<bool> removable;                  // /sys/block/<disk>/removable
  std::optional<std::string> serial;              // the serial of the USB device above the disk
  std::map<std::string, std::string> probe;       // libblkid's tags, for volumes lsblk knows nothing about
  bool unreadable = false;                        // the probe was refused: no right to read the device
  std::optional<std::int64_t> fs_total, fs_free;  // statvfs of the mount, or the FAT32 header
};

struct ScanInputs {
  std::string lsblk_json;
  std::map<std::string, NodeFacts> facts;
  std::vector<MountInfoEntry> mounts;
  std::vector<std::string> swaps;
  std::string user;  // who runs the scan, for the command that grants a missing right
};

struct ScanSettings {
  bool hide_hd = true;
  bool ntfs = true;
  bool black_list = false;            // USB/BlackList read as a boolean
  std::string black_list_text = "0";  // USB/BlackList read as text
  std::string bl_unit;                // USB/BLUnit
  static ScanSettings Read(const Settings& settings);
};

// One volume as the system reports it, before the rules: a field the system did not
// report is nullopt (as a null property).
struct RawVolume {
  std::string name, device;
  std::optional<std::string> caption;      // the root: mount point, else the device node
  std::optional<std::string> file_system;  // "FAT32", "FAT", "exFAT", "NTFS", else Linux's name
  std::optional<std::string> drive_type;   // "2" / "3"
  std::optional<std::string> volume_name;  // "" for a file system without label
  std::optional<std::string> serial;       // 8 hex digits
  std::optional<std::int64_t> size, free;
  std::string mount_point;
  std::string fstype;
  int partition_number = 0;
  bool unreadable = false;
};

struct RawDisk {
  std::string name, device;
  std::optional<std::string> caption;         // vendor and model
  std::optional<std::string> index;           // discovery order
  std::optional<std::string> interface_type;  // "USB", "SATA", "NVME", ...
  std::optional<std::string> total_sectors;
  std::optional<std::string> pnp_serial;
  std::optional<std::string> serial;  // for the blacklist dialog
  std::string unit_id;
  std::string pttype;
  bool removable = false;
  bool system = false;
  std::vector<RawVolume> volumes;  // the volumes of the disk, first one first
};

// Disks from lsblk's tree and the facts (pure). Loop devices count as disks (not
// removable), optical drives and RAM disks without volumes add nothing.
std::vector<RawDisk> CollectDisks(const std::vector<BlockNode>& tree, const ScanInputs& inputs);

// The identity the blacklist stores for a disk: vendor, model and serial with anything
// but letters, digits, '.', '-' joined by '_'; the kernel name stands in for a missing
// serial.
std::string UnitIdentity(const std::optional<std::string>& caption, const std::optional<std::string>& serial,
                         const std::string& kernel_name);
// BLUnit as a list of identities (";"-separated, blanks and empty items dropped), and back
// (sorted, as the letters used to be).
std::vector<std::string> SplitBlUnit(const std::string& text);
std::string JoinBlUnit(std::vector<std::string> units);

// A box (or, when `show` is false, only a log line) that discovery asks for.
struct Notice {
  MessageKind kind = MessageKind::Warning;
  std::string title;
  std::string text;
  bool show = true;
};

// A volume discovery looked at and did not offer, and why (for the log and the command
// line).
struct Skipped {
  std::string device;
  std::string root;  // mount point, or the device node
  std::string reason;
};

struct ScanOutcome {
  std::vector<USB_info> offered;   // UsbList
  std::vector<std::string> items;  // the drop-down's items, one per offered volume
  std::vector<Notice> notices;     // in the order they are shown
  std::vector<std::string> log;    // DescribeVolume of each examined volume
  std::vector<USB_info> unrecognised;
  std::vector<Skipped> skipped;
  std::string error;  // lsblk's output could not be read
};

ScanOutcome Discover(const ScanInputs& inputs, const ScanSettings& settings);

// The log text of one examined volume.
std::string DescribeVolume(const RawDisk& disk, const RawVolume& volume);

// The record of an examined volume.
USB_info MakeUsbInfo(const RawDisk& disk, const RawVolume& volume);
// "XXXXXXXX" -> "XXXX-XXXX".
std::string SerialText(const std::string& eight_hex);
// The drop-down item of an offered volume.
std::string DriveItem(const USB_info& info);

}  // namespace velmo
