// From lsblk's tree and the gathered facts to the disks and volumes the rules look at.

#include <algorithm>
#include <cctype>
#include <set>

#include "app/ascii_text.h"
#include "devices/discovery.h"

namespace velmo {

namespace {

// Visits a node before its children, depth first, so f sees the disk and then every partition and
// nested device below it.
template <typename F>
void Walk(const BlockNode& node, F&& f) {
  f(node);
  for (const auto& child : node.children) Walk(child, f);
}

// /boot and anything under it counts, such as /boot/efi, but "/bootx" does not because the prefix
// test includes the slash; "[SWAP]" is lsblk's mount-point column for an active swap.
bool IsSystemMount(const std::string& target) {
  return target == "/" || target == "/usr" || target == "/home" || target == "/boot" ||
         target.rfind("/boot/", 0) == 0 || target == "[SWAP]";
}

// A disk is the system's when any node in its subtree has a system mount point in lsblk, matches a
// system mount in mountinfo by device number or source path, or is a listed swap.
bool HoldsSystem(const BlockNode& disk, const ScanInputs& inputs) {
  bool system = false;
  Walk(disk, [&](const BlockNode& node) {
    for (const auto& mp : node.mountpoints)
      if (IsSystemMount(mp)) system = true;
    for (const auto& mount : inputs.mounts) {
      if (!IsSystemMount(mount.target)) continue;
      // btrfs reports an anonymous device number in mountinfo: match the source too.
      if ((node.maj_min && mount.maj_min == *node.maj_min) || (node.path && mount.source == *node.path)) system = true;
    }
    for (const auto& swap : inputs.swaps)
      if (node.path && swap == *node.path) system = true;
  });
  return system;
}

// Returns null when the gatherer recorded nothing for the kernel name; Tag accepts that null.
const NodeFacts* FactsOf(const ScanInputs& inputs, const std::string& name) {
  auto it = inputs.facts.find(name);
  return it == inputs.facts.end() ? nullptr : &it->second;
}

// A null facts pointer and an absent key both give nullopt, so callers need not tell them apart.
std::optional<std::string> Tag(const NodeFacts* facts, const char* key) {
  if (!facts) return std::nullopt;
  auto it = facts->probe.find(key);
  if (it == facts->probe.end()) return std::nullopt;
  return it->second;
}

// Maps Linux names to the ones the rules compare. vfat with version "FAT32" becomes FAT32; any
// other vfat becomes FAT; exfat becomes exFAT; ntfs and ntfs3 become NTFS. A name such as "ext4"
// passes through and so is never offered.
std::string WindowsFsName(const std::string& fstype, const std::optional<std::string>& version) {
  if (fstype == "vfat") return version && *version == "FAT32" ? "FAT32" : "FAT";
  if (fstype == "exfat") return "exFAT";
  if (fstype == "ntfs" || fstype == "ntfs3") return "NTFS";
  return fstype;
}

// What a partition holds when it is not a file system one could write to: containers,
// RAID and LVM members, encrypted or swap areas, Windows' reserved partition, GRUB's
// BIOS boot partition.
bool NotAVolume(const std::optional<std::string>& fstype, const std::optional<std::string>& usage,
                const std::optional<std::string>& parttype) {
  static const std::set<std::string> kContainers = {"0x5", "0xf", "0x85"};
  static const std::set<std::string> kReserved = {"e3c9e316-0b5c-4db8-817d-f92df00215ae",
                                                  "21686148-6449-6e6f-744e-656564454649"};
  static const std::set<std::string> kMembers = {
      "swap",   "LVM2_member", "crypto_LUKS",     "linux_raid_member", "zfs_member",
      "bcache", "drbd",        "isw_raid_member", "ddf_raid_member",   "VMFS_volume_member"};
  // A partition type in either set, a libblkid usage of raid, crypto or other, or a member
  // signature as fstype each rule the partition out.
  if (parttype && (kContainers.count(*parttype) || kReserved.count(*parttype))) return true;
  if (usage && (*usage == "raid" || *usage == "crypto" || *usage == "other")) return true;
  return fstype && kMembers.count(*fstype);
}

// Keeps runs of letters, digits, '.' and '-', joined by one '_' however long the gap; leading and
// trailing separators vanish. For example, "SanDisk Ultra (3.0)" gives "SanDisk_Ultra_3.0".
std::string Sanitize(const std::string& text) {
  std::string out;
  bool gap = false;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '.' || c == '-') {
      if (gap && !out.empty()) out += '_';
      out += static_cast<char>(c);
      gap = false;
    } else {
      gap = true;
    }
  }
  return out;
}

// Reads the trailing digits of a kernel name: "sdb1" gives 1, "nvme0n1p2" gives 2, and a name that
// ends in a letter gives 0.
int PartitionNumber(const std::string& name) {
  size_t end = name.size();
  size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
  if (begin == end) return 0;
  return std::stoi(name.substr(begin));
}

RawVolume ReadVolume(const BlockNode& node, const NodeFacts* facts, const ScanInputs& inputs, bool whole_disk) {
  RawVolume volume;
  volume.name = node.name;
  volume.device = node.path.value_or("/dev/" + node.name);
  // A whole-disk volume gets 0 even for a name like "loop0"; InstallSyslinux writes no MBR for a
  // volume numbered 0.
  volume.partition_number = whole_disk ? 0 : PartitionNumber(node.name);
  // The unreadable flag passes through so that Discover can show the grant command.
  volume.unreadable = facts && facts->unreadable;

  // lsblk reads the file-system columns from udev's database; where that is missing
  // (a container, a system without udev) the gatherer asked libblkid directly.
  std::optional<std::string> fstype = node.fstype, version = node.fsver, label = node.label, uuid = node.uuid;
  // lsblk's values are replaced as a set: when it has no fstype, the version, label and uuid all
  // come from the probe, even where lsblk had some of them.
  if (!fstype) {
    fstype = Tag(facts, "TYPE");
    version = Tag(facts, "VERSION");
    label = Tag(facts, "LABEL");
    uuid = Tag(facts, "UUID");
  }
  if (fstype) {
    volume.fstype = *fstype;
    volume.file_system = WindowsFsName(*fstype, version);
    volume.volume_name = label.value_or("");
    if (uuid) {
      std::string hex;
      // Only the hex digits of the UUID are kept, so a vfat UUID "1A2B-3C4D" yields serial
      // "1A2B3C4D"; any other digit count leaves serial unset.
      for (char c : *uuid)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
      if ((*fstype == "vfat" || *fstype == "exfat") && hex.size() == 8) volume.serial = UpperAscii(hex);
      // NTFS keeps a 64-bit serial; Windows shows its low half, the last 8 digits.
      if ((*fstype == "ntfs" || *fstype == "ntfs3") && hex.size() == 16) volume.serial = UpperAscii(hex.substr(8));
    }
  }

  // lsblk's first mount point wins; otherwise the first mountinfo entry with the same device
  // number or the same source device is used.
  if (!node.mountpoints.empty()) volume.mount_point = node.mountpoints.front();
  for (const auto& mount : inputs.mounts) {
    if (!volume.mount_point.empty()) break;
    if ((node.maj_min && mount.maj_min == *node.maj_min) || mount.source == volume.device)
      volume.mount_point = mount.target;
  }
  // The caption is always set from here on, so Discover's caption test never rejects a volume
  // built by this function.
  volume.caption = volume.mount_point.empty() ? volume.device : volume.mount_point;

  volume.size = node.fssize;
  volume.free = node.fsavail;
  // Gathered sizes (statvfs or the FAT32 header) override lsblk's fssize and fsavail, each only
  // when present.
  if (facts && facts->fs_total) volume.size = facts->fs_total;
  if (facts && facts->fs_free) volume.free = facts->fs_free;
  return volume;
}

}  // namespace

// Caption "SanDisk Ultra" with serial "AB12" gives "SanDisk_Ultra_AB12". A serial that sanitises
// to nothing falls back to the kernel name, giving "SanDisk_Ultra_sdb". With no caption, only that
// tail is returned.
std::string UnitIdentity(const std::optional<std::string>& caption, const std::optional<std::string>& serial,
                         const std::string& kernel_name) {
  std::string model = caption ? Sanitize(*caption) : "";
  std::string tail = serial && !Sanitize(*serial).empty() ? Sanitize(*serial) : Sanitize(kernel_name);
  return model.empty() ? tail : model + "_" + tail;
}

// Splits on ';' and trims blanks and tabs: " a ; ;b" gives {"a","b"}, and an empty text gives an
// empty list. The <= lets the item after the last ';' be read.
std::vector<std::string> SplitBlUnit(const std::string& text) {
  std::vector<std::string> units;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) units.push_back(item);
    start = end + 1;
  }
  return units;
}

// Sorted and deduplicated, so {"b","a","b"} gives "a;b"; an empty list gives an empty text.
std::string JoinBlUnit(std::vector<std::string> units) {
  std::sort(units.begin(), units.end());
  units.erase(std::unique(units.begin(), units.end()), units.end());
  std::string text;
  for (const auto& unit : units) text += (text.empty() ? "" : ";") + unit;
  return text;
}

std::vector<RawDisk> CollectDisks(const std::vector<BlockNode>& tree, const ScanInputs& inputs) {
  std::vector<RawDisk> disks;
  for (const auto& node : tree) {
    const std::string type = node.type.value_or("");
    // Only disk and loop nodes become disks; optical drives fall out by type and RAM disks by name
    // just below.
    if (type != "disk" && type != "loop") continue;
    if (node.name.rfind("zram", 0) == 0 || node.name.rfind("ram", 0) == 0) continue;
    const NodeFacts* facts = FactsOf(inputs, node.name);

    RawDisk disk;
    disk.name = node.name;
    disk.device = node.path.value_or("/dev/" + node.name);
    std::string vendor = node.vendor.value_or(""), model = node.model.value_or("");
    // The kernel names every SATA disk's vendor "ATA"; the model says it all.
    if (vendor == "ATA") vendor.clear();
    // Vendor "Kingston" with model "DataTraveler" gives "Kingston DataTraveler". Vendor "SanDisk"
    // with model "SanDisk Ultra" gives the model alone. With both empty, the caption stays unset.
    std::string caption = vendor.empty() || model.rfind(vendor, 0) == 0 ? model
                          : model.empty()                               ? vendor
                                                                        : vendor + " " + model;
    if (!caption.empty()) disk.caption = caption;
    // index counts the disks kept so far, so skipped RAM and optical nodes leave no gaps.
    disk.index = std::to_string(disks.size());
    if (node.tran) disk.interface_type = UpperAscii(*node.tran);
    // 16000000000 bytes at 512-byte logical sectors gives "31250000"; a zero or missing sector
    // size leaves the count unset.
    if (node.size && node.log_sec && *node.log_sec > 0) disk.total_sectors = std::to_string(*node.size / *node.log_sec);
    disk.serial = node.serial;
    if (!disk.serial && facts) disk.serial = facts->serial;
    disk.pnp_serial = disk.serial;
    disk.unit_id = UnitIdentity(disk.caption, disk.serial, disk.name);
    // lsblk's partition-table type wins over the probe's PTTYPE; with neither it is empty, and
    // InstallSyslinux then writes no MBR.
    disk.pttype = node.pttype.value_or(Tag(facts, "PTTYPE").value_or(""));
    // The sysfs removable flag overrides lsblk's rm, and a USB transport marks the disk removable
    // whatever either says.
    bool removable = facts && facts->removable ? *facts->removable : node.rm.value_or(false);
    disk.removable = removable || node.tran.value_or("") == "usb";
    disk.system = HoldsSystem(node, inputs);

    bool has_partitions = false;
    for (const auto& child : node.children) {
      // Children that are not partitions, such as mapped devices, are not treated as volumes of
      // this disk.
      if (child.type.value_or("") != "part") continue;
      has_partitions = true;
      const NodeFacts* child_facts = FactsOf(inputs, child.name);
      std::optional<std::string> fstype = child.fstype ? child.fstype : Tag(child_facts, "TYPE");
      // A ruled-out partition still sets has_partitions, so a disk whose only partition is swap
      // gets no whole-disk volume either.
      if (NotAVolume(fstype, Tag(child_facts, "USAGE"), child.parttype)) continue;
      disk.volumes.push_back(ReadVolume(child, child_facts, inputs, false));
    }
    // A stick formatted as one big floppy carries its file system on the whole disk.
    std::optional<std::string> disk_fstype = node.fstype ? node.fstype : Tag(facts, "TYPE");
    if (!has_partitions && disk_fstype && !NotAVolume(disk_fstype, Tag(facts, "USAGE"), std::nullopt))
      disk.volumes.push_back(ReadVolume(node, facts, inputs, true));
    // Every volume takes the disk's type, "2" when removable and "3" otherwise, which HideHD in
    // Discover tests.
    for (auto& volume : disk.volumes) volume.drive_type = disk.removable ? "2" : "3";
    disks.push_back(std::move(disk));
  }
  return disks;
}

}  // namespace velmo
