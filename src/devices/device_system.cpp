/*
 * Supplies the Linux operations behind DeviceSystem and gathers the raw inputs for discovery.
 * Real() fills each function member with a platform call, and a caller may replace any of them.
 * FindTool and Gather use the tool and gather members only when those are set. GatherScanInputs
 * runs lsblk and reads mountinfo and swaps, then walks the lsblk tree twice. The first pass
 * records sysfs facts and probes nodes that lack a file system or partition table; the second,
 * which needs the first pass's device paths and probe tags, finds each node's space from its mount
 * or, for unmounted vfat, from the FAT head.
 */
#include "devices/device_system.h"

#include <algorithm>
#include <filesystem>

#include "devices/device_rights.h"
#include "devices/fat_volume.h"
#include "devices/privileged.h"
#include "platform/block_device.h"
#include "platform/files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Trailing newlines and spaces are stripped, so sysfs's "1\n" compares equal to "1"; a file that
// cannot be read gives nullopt.
std::optional<std::string> ReadSysText(const fs::path& file) {
  auto text = ReadFile(file);
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  return text;
}

// The serial of the USB device above a disk: lsblk finds it through udev only.
std::optional<std::string> UsbSerial(const std::string& disk) {
  std::error_code ec;
  // canonical resolves the /sys/block link to its real path under /sys/devices. The walk then
  // climbs through the parents until the first one with an idVendor file and reads its serial. If
  // no parent has one before /sys/devices, or the serial file is missing, the result is nullopt.
  fs::path dev = fs::canonical(fs::path("/sys/block") / disk / "device", ec);
  if (ec) return std::nullopt;
  for (fs::path dir = dev; dir.has_relative_path() && dir != "/sys/devices"; dir = dir.parent_path()) {
    if (fs::exists(dir / "idVendor", ec)) return ReadSysText(dir / "serial");
  }
  return std::nullopt;
}

// Depth-first, each parent before its children; top is true only for the nodes at the tree's first
// level.
void VisitNodes(const std::vector<BlockNode>& nodes, const std::function<void(const BlockNode&, bool)>& f,
                bool top = true) {
  for (const auto& node : nodes) {
    f(node, top);
    VisitNodes(node.children, f, false);
  }
}

}  // namespace

DeviceSystem DeviceSystem::Real() {
  DeviceSystem system;
  system.run = [](const std::vector<std::string>& argv, const ProcessOptions& options) {
    return RunProcess(argv, options);
  };
  system.exists = [](const std::string& device) {
    std::error_code ec;
    return fs::exists(device, ec);
  };
  system.accessible = [](const std::string& device, bool write) { return DeviceAccessible(device, write); };
  system.block_device = [](const std::string& path) {
    std::error_code ec;
    return fs::is_block_file(path, ec);
  };
  system.is_root = RunningAsRoot();
  system.helper = [](const HelperRequest& request) { return CallHelper(request); };
  system.probe = ProbeDevice;
  system.read_head = ReadDeviceHead;
  system.write_boot_code = WriteDeviceHead;
  // Returns capacity and the space available to this process, in bytes; the available space can be
  // less than the free space.
  system.space = [](const std::string& mount_point) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
    std::error_code ec;
    auto space = fs::space(mount_point, ec);
    if (ec) return std::nullopt;
    return std::make_pair(static_cast<std::int64_t>(space.capacity), static_cast<std::int64_t>(space.available));
  };
  system.settle = [](int settle_ms) {
    // Without a running udev this returns at once; a system without udevadm has no
    // device manager to wait for.
    auto udevadm = ResolveTool("udevadm");
    if (!udevadm) return;
    ProcessOptions quiet;
    quiet.mode = LaunchMode::ReadMerged;
    // The process gets 5 s more than udevadm's own limit, and udevadm gets at least 1 s: settle_ms
    // 2500 gives --timeout=2 and timeout_ms 7500.
    quiet.timeout_ms = settle_ms + 5000;
    RunProcess(udevadm->Command({"settle", "--timeout=" + std::to_string(std::max(1, settle_ms / 1000))}), quiet);
  };
  return system;
}

std::optional<Tool> DeviceSystem::FindTool(std::string_view name) const {
  return tool ? tool(name) : ResolveTool(name);
}

ProcessResult DeviceSystem::RunTool(std::string_view name, const std::vector<std::string>& args,
                                    const ProcessOptions& options) const {
  auto found = FindTool(name);
  // A missing tool yields a result with no process run: it carries the command line that would
  // have run and a line naming what is missing, so callers report it like any other failure.
  if (!found) {
    std::vector<std::string> argv = {std::string(name)};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult missing;
    missing.command_line = QuoteCommandLine(argv);
    missing.start_error = MissingToolLine(name, FindToolDescriptor(name));
    return missing;
  }
  return run(found->Command(args), options);
}

ScanInputs DeviceSystem::Gather(std::string& error) const {
  return gather ? gather(error) : GatherScanInputs(*this, error);
}

ScanInputs GatherScanInputs(const DeviceSystem& system, std::string& error) {
  ScanInputs inputs;
  inputs.user = CurrentUserName();
  ProcessOptions read;
  read.mode = LaunchMode::ReadHidden;
  read.timeout_ms = 30000;
  ProcessResult lsblk = system.RunTool("lsblk", {"--json", "--bytes", "-o", kLsblkColumns}, read);
  if (!lsblk.ok()) {
    // The error names the command, then either its exit code or why it could not start; mounts and
    // swaps are not read in this case.
    error = lsblk.command_line + ": " +
            (lsblk.started ? "exit code " + std::to_string(lsblk.exit_code) : lsblk.start_error);
    return inputs;
  }
  inputs.lsblk_json = lsblk.output;
  // If mountinfo or swaps cannot be read, that list stays empty and no error is raised.
  if (auto text = ReadFile("/proc/self/mountinfo")) inputs.mounts = ParseMountInfo(*text);
  if (auto text = ReadFile("/proc/swaps")) inputs.swaps = ParseSwaps(*text);

  LsblkTree tree = ParseLsblk(inputs.lsblk_json);
  // Without udev's database lsblk knows no file system: libblkid is asked directly,
  // one device at a time.
  std::map<std::string, std::string> device_of;
  VisitNodes(tree.devices, [&](const BlockNode& node, bool top) {
    NodeFacts& facts = inputs.facts[node.name];
    // A node without a PATH column is assumed to be at /dev plus its kernel name.
    const std::string device = node.path.value_or("/dev/" + node.name);
    device_of[node.name] = device;
    if (top) {
      // The removable flag and the USB serial are read only for first-level nodes, whose kernel
      // names are the entries under /sys/block.
      if (auto removable = ReadSysText(fs::path("/sys/block") / node.name / "removable"))
        facts.removable = *removable == "1";
      if (!node.serial) facts.serial = UsbSerial(node.name);
    }
    // A probe is wanted when lsblk gave no file system, or, for a first-level node, no partition
    // table; a size of zero or an unknown size skips it.
    bool wants_probe = !node.fstype || (top && !node.pttype);
    if (!wants_probe || node.size.value_or(0) == 0) return;
    // A node that cannot be opened is not probed, and is marked unreadable only while its file
    // system is still unknown.
    if (!system.accessible(device, false)) {
      facts.unreadable = !node.fstype;
      return;
    }
    if (auto tags = system.probe(device)) facts.probe = std::move(*tags);
  });

  VisitNodes(tree.devices, [&](const BlockNode& node, bool) {
    NodeFacts& facts = inputs.facts[node.name];
    const std::string& device = device_of[node.name];
    // lsblk's first mount point wins; otherwise the first mountinfo entry matching the node's
    // MAJ:MIN or its device path is used.
    std::string mount_point = node.mountpoints.empty() ? "" : node.mountpoints.front();
    for (const auto& mount : inputs.mounts)
      if (mount_point.empty() && ((node.maj_min && mount.maj_min == *node.maj_min) || mount.source == device))
        mount_point = mount.target;
    if (!mount_point.empty()) {
      if (auto space = system.space(mount_point)) {
        facts.fs_total = space->first;
        facts.fs_free = space->second;
      }
      // A mounted node takes its space from the mounted file system and is never read raw.
      return;
    }
    // lsblk's FSTYPE wins over the probe's TYPE tag.
    std::string fstype = node.fstype.value_or(facts.probe.count("TYPE") ? facts.probe["TYPE"] : "");
    // Only unmounted vfat volumes are read raw, from the node's first kFatHeadBytes; a FAT read
    // without a free count sets the total only.
    if (fstype == "vfat" && system.accessible(device, false)) {
      if (auto fat = ReadFat32Space(system.read_head(device, kFatHeadBytes))) {
        facts.fs_total = fat->total;
        if (fat->free) facts.fs_free = *fat->free;
      }
    }
  });
  return inputs;
}

}  // namespace velmo
