/*
 * Turns the gathered scan inputs into the volumes offered as targets, along with warnings, log
 * lines and the reason each other volume was passed over. Discover parses lsblk's JSON and asks
 * CollectDisks for the disks and their volumes. It then applies the rules to each disk in order
 * and fills one ScanOutcome, using MakeUsbInfo and DriveItem to build the record and drop-down
 * item of an offered volume. Volumes whose file system is unknown are held in a local list, so
 * their notices follow every warning raised in the disk loop. Nothing here touches the machine:
 * all input arrives in ScanInputs and ScanSettings.
 */
#include "devices/discovery.h"

#include <algorithm>
#include <cctype>

#include "app/ascii_text.h"
#include "app/context.h"
#include "app/resource_string.h"
#include "app/settings.h"
#include "devices/device_rights.h"
#include "devices/device_strings.h"

namespace velmo {

namespace {

// A value the system did not report becomes the localised unknown text rather than an empty
// string.
std::string OrUnknown(const std::optional<std::string>& value) { return value ? *value : rsunknown.Text(); }

// Builds the warning about an exFAT, FAT or disallowed NTFS volume, naming its root and its label;
// FormatRs gets the resource string, its expected placeholders, the two values and an English form
// of the message, and `prefixed` puts " - " in front.
Notice FoundWarning(const std::string& fs, const RawVolume& volume, bool prefixed) {
  std::string where = volume.caption.value_or("") + " " + rslabel.Text() + " = " + volume.volume_name.value_or("");
  std::string text = FormatRs(rstrovatousbntfsexfat, "%s %s", {fs, where},
                              "Found " + fs + " USB= " + where + "\r\nRemember that you can use USB FAT32.");
  return {MessageKind::Warning, kProgramTitle, prefixed ? " - " + text : text, true};
}

}  // namespace

// USB/BlackList is read twice: as text for the warning rule and as a boolean for the blacklist
// filter, so the two rules can read the same key differently.
ScanSettings ScanSettings::Read(const Settings& settings) {
  ScanSettings out;
  out.bl_unit = settings.ReadString("USB", "BLUnit", "");
  out.black_list_text = settings.ReadString("USB", "BlackList", "0");
  out.hide_hd = settings.ReadBool("USB", "HideHD", true);
  out.ntfs = settings.ReadBool("USB", "NTFS", true);
  out.black_list = settings.ReadBool("USB", "BlackList", false);
  return out;
}

// Eight characters are split 4+4, so "1A2B3C4D" gives "1A2B-3C4D"; any other length comes back
// unchanged.
std::string SerialText(const std::string& eight_hex) {
  if (eight_hex.size() != 8) return eight_hex;
  return eight_hex.substr(0, 4) + "-" + eight_hex.substr(4);
}

// An item reads like "/media/stick FAT32" for a mounted volume, or "/dev/sdb1 FAT32" for one
// without a mount point.
std::string DriveItem(const USB_info& info) { return info.Letter + " " + info.FileSystem; }

USB_info MakeUsbInfo(const RawDisk& disk, const RawVolume& volume) {
  USB_info info;
  info.Letter = OrUnknown(volume.caption);
  info.VolumeLabel = OrUnknown(volume.volume_name);
  info.DiskIndex = OrUnknown(disk.index);
  info.VolumeSerial = volume.serial ? SerialText(*volume.serial) : rsunknown.Text();
  info.FileSystem = OrUnknown(volume.file_system);
  info.Model = OrUnknown(disk.caption);
  info.TotalSize = static_cast<double>(volume.size.value_or(0));
  info.FreeSpace = static_cast<double>(volume.free.value_or(0));
  info.DriveType = OrUnknown(volume.drive_type);
  info.PnpSerial = OrUnknown(disk.pnp_serial);
  info.TotalSectors = OrUnknown(disk.total_sectors);
  info.Device = volume.device;
  info.DiskDevice = disk.device;
  info.MountPoint = volume.mount_point;
  info.UnitId = disk.unit_id;
  info.PartitionTable = disk.pttype;
  info.PartitionNumber = volume.partition_number;
  info.FsType = volume.fstype;
  return info;
}

// Italian labels and CRLF-tab separators make up the log text; fields the system did not report
// are left out, and the space line appears only when both free and size are known.
std::string DescribeVolume(const RawDisk& disk, const RawVolume& volume) {
  const std::string br = "\r\n\t";
  std::string text = "Tipo interfaccia: ";
  if (volume.drive_type) text += *volume.drive_type + " ";
  if (disk.interface_type) text += *disk.interface_type;
  text += br + "Nome: ";
  if (disk.caption) text += *disk.caption + " ";
  if (volume.caption) text += *volume.caption + " ";
  if (volume.volume_name) text += *volume.volume_name;
  text += br + "File System: " + volume.file_system.value_or("");
  if (volume.serial) text += " S\\N: " + *volume.serial;
  text += br + "PHYSICALDRIVE" + disk.index.value_or("");
  text += br;
  if (volume.free && volume.size) text += "Spazio " + std::to_string(*volume.free) + " " + std::to_string(*volume.size);
  return text;
}

ScanOutcome Discover(const ScanInputs& inputs, const ScanSettings& settings) {
  ScanOutcome out;
  LsblkTree tree = ParseLsblk(inputs.lsblk_json);
  // A JSON that does not parse ends the scan with only `error` set: no disks, notices or skips.
  if (!tree.ok()) {
    out.error = tree.error;
    return out;
  }
  // Parsed once per scan; both the warning rule and the blacklist filter read this list.
  const std::vector<std::string> black_listed = SplitBlUnit(settings.bl_unit);
  struct Unrecognised {
    USB_info info;
    bool unreadable;
  };
  std::vector<Unrecognised> unrecognised;

  for (const RawDisk& disk : CollectDisks(tree.devices, inputs)) {
    // Each skipped volume is recorded with its mount point, or its device node when it has none,
    // as root.
    auto skip = [&](const RawVolume& volume, const std::string& reason) {
      out.skipped.push_back({volume.device, volume.caption.value_or(volume.device), reason});
    };
    // The running system's disk is never a target, whatever it holds.
    if (disk.system) {
      for (const auto& volume : disk.volumes) skip(volume, "on the disk of the running system");
      continue;
    }
    // A disk left with no volume by CollectDisks (only containers, swap or nothing recognisable)
    // adds nothing, not even a skip entry.
    if (disk.volumes.empty()) continue;
    // Only the first volume of a disk is examined.
    for (size_t i = 1; i < disk.volumes.size(); ++i) skip(disk.volumes[i], "not the first volume of its disk");
    const RawVolume& volume = disk.volumes.front();
    // A volume with no recognised file system is skipped here and kept for the notices issued
    // after the loop, which say either how to grant the read right or that the file system is
    // unknown.
    if (!volume.file_system || !volume.caption) {
      skip(volume, volume.unreadable ? "it may not be read" : "its file system is unknown");
      USB_info info = MakeUsbInfo(disk, volume);
      unrecognised.push_back({info, volume.unreadable});
      continue;
    }
    // Only volumes that reach this point get a log entry; system disks, later volumes and
    // unrecognised volumes get none.
    out.log.push_back(DescribeVolume(disk, volume));
    // drive_type "2" marks a removable disk (set in CollectDisks); with HideHD on, a missing type
    // or "3" is skipped before any warning.
    if (settings.hide_hd && (!volume.drive_type || *volume.drive_type != "2")) {
      skip(volume, "on a fixed disk, and hard disks are hidden (USB/HideHD)");
      continue;
    }

    const std::string& fs = *volume.file_system;
    // With BlackList as text "1", a volume whose unit is in BLUnit (compared ignoring case) raises
    // no warning; with any other text every such volume warns. NTFS warns only when NTFS is not
    // allowed.
    if (settings.black_list_text == "1") {
      bool listed = std::any_of(black_listed.begin(), black_listed.end(),
                                [&](const std::string& unit) { return EqualsNoCase(unit, disk.unit_id); });
      if (!listed) {
        if (!settings.ntfs && fs == "NTFS") out.notices.push_back(FoundWarning("NTFS", volume, true));
        if (fs == "exFAT" || fs == "FAT") out.notices.push_back(FoundWarning(fs, volume, true));
      }
    } else {
      if (!settings.ntfs && fs == "NTFS") out.notices.push_back(FoundWarning("NTFS", volume, false));
      if (fs == "exFAT" || fs == "FAT") out.notices.push_back(FoundWarning(fs, volume, false));
    }

    // Only FAT32, and NTFS when allowed, can be offered; an exFAT volume, for example, was warned
    // about above and is skipped here.
    bool accepted = fs == "FAT32" || (fs == "NTFS" && settings.ntfs);
    if (!accepted) {
      skip(volume, fs == "NTFS" ? "NTFS is not allowed (USB/NTFS)" : "its file system " + fs + " is not FAT32");
      continue;
    }
    // The filter uses the boolean reading of BlackList and matches unit identities exactly, case
    // included.
    if (settings.black_list &&
        std::find(black_listed.begin(), black_listed.end(), disk.unit_id) != black_listed.end()) {
      skip(volume, "its unit " + disk.unit_id + " is blacklisted (USB/BLUnit)");
      continue;
    }
    // items and offered grow together, so an item's index in the drop-down is its index in
    // offered.
    USB_info info = MakeUsbInfo(disk, volume);
    out.items.push_back(DriveItem(info));
    out.offered.push_back(std::move(info));
  }

  // Notices for unrecognised volumes follow every warning of the loop, in disk order.
  for (const auto& [info, unreadable] : unrecognised) {
    out.unrecognised.push_back(info);
    if (unreadable) {
      // The command grants read access only (write false) to the unit's device, for the user who
      // ran the scan.
      std::string command = GrantCommand(inputs.user, {info.Device}, false);
      out.notices.push_back({MessageKind::Warning, kProgramTitle,
                             FormatRs(rsnoreadright, "%s %s", {info.Device, command},
                                      "VELMO may not read the unit " + info.Device + ". Run: " + command),
                             true});
      continue;
    }
    std::string format = rsunkfs.Text();
    // The unknown-file-system text must take two %s values (root, model); a resource that does not
    // is logged only (show false), together with the format itself.
    if (CheckFormat(format, "%s %s")) {
      out.notices.push_back(
          {MessageKind::Information, kProgramTitle, FormatText(format, {info.Letter, info.Model}), true});
    } else {
      out.notices.push_back({MessageKind::Information, kProgramTitle, "Error format line " + format, false});
    }
  }
  return out;
}

}  // namespace velmo
