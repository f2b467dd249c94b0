#pragma once
// The machine as the device code sees it: the programs it runs, the rights it has on
// device nodes, and the gathering of discovery's inputs. The real one talks to Linux;
// tests replace any part (a recorded scan, a refused right, a recording runner).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tool_table.h"
#include "devices/discovery.h"
#include "devices/helper_request.h"
#include "platform/block_device.h"
#include "platform/process.h"

namespace velmo {

struct DeviceSystem {
  using Runner = std::function<ProcessResult(const std::vector<std::string>& argv, const ProcessOptions& options)>;

  // Runs a program (RunProcess).
  Runner run;
  // Looks a tool up in the tool table (ResolveTool when empty).
  std::function<std::optional<Tool>(std::string_view name)> tool;
  // Whether a device node exists (a unit pulled out has none).
  std::function<bool(const std::string& device)> exists;
  // Whether a path is a block device node (not a file, not a character device).
  std::function<bool(const std::string& path)> block_device;
  // Whether this process may read (and write) a device node.
  std::function<bool(const std::string& device, bool write)> accessible;
  bool is_root = false;
  // Discovery's inputs as they are now; `error` gets why lsblk could not be run. Empty:
  // GatherScanInputs with this system's runner and rights.
  std::function<ScanInputs(std::string& error)> gather;
  // What libblkid recognises on a device (ProbeDevice); nothing when it cannot be read.
  std::function<std::optional<DeviceTags>(const std::string& device)> probe;
  // The first `bytes` bytes of a device (empty when it cannot be read).
  std::function<std::string(const std::string& device, std::size_t bytes)> read_head;
  // Writes `code` at the very start of a disk (the MBR boot code); false on failure.
  std::function<bool(const std::string& disk, const std::string& code)> write_boot_code;
  // Size and free bytes of a mounted file system.
  std::function<std::optional<std::pair<std::int64_t, std::int64_t>>(const std::string& mount_point)> space;
  // Runs one request through velmo-helper (pkexec), for the device writes this process
  // may not do itself. Empty: there is no helper, and authorisation cannot be asked for.
  std::function<HelperCall(const HelperRequest& request)> helper;
  // How long the operations wait for a unit to come back, in milliseconds.
  int settle_ms = 30000;
  // Waits (at most `settle_ms`) until the device manager has handled what was written to
  // the disks: udev re-reads a disk written through its device node, and its partition
  // nodes go and come back meanwhile. Empty: nothing to wait for.
  std::function<void(int settle_ms)> settle;

  static DeviceSystem Real();
  // The tool `name` of the tool table, if it is on this machine.
  std::optional<Tool> FindTool(std::string_view name) const;
  // Runs the tool `name` of the tool table with `args` after its fixed first arguments.
  // A tool that is not there does not start: `start_error` then says which Debian
  // package to install.
  ProcessResult RunTool(std::string_view name, const std::vector<std::string>& args,
                        const ProcessOptions& options) const;
  ScanInputs Gather(std::string& error) const;
};

// The real gathering: lsblk, sysfs, a libblkid probe of each device lsblk knows nothing
// about (only where the device may be read), mountinfo, swaps, the free space of mounted
// volumes, the FAT32 header of unmounted FAT32 volumes.
ScanInputs GatherScanInputs(const DeviceSystem& system, std::string& error);

}  // namespace velmo
