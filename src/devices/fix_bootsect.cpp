// "Fix bootsect corrupted" and the syslinux part of making a target bootable.

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/ascii_text.h"
#include "app/context.h"
#include "app/master_boot_record.h"
#include "devices/device_strings.h"
#include "devices/privileged.h"
#include "devices/target_guard.h"
#include "platform/files.h"
#include "platform/writer_lock.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBootFolder = "VELMO";

ProcessOptions Merged() {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.timeout_ms = 120000;
  // mtools refuses a FAT whose geometry looks odd to it; the volume is ours to trust.
  options.env = {{"MTOOLS_SKIP_CHECK", "1"}};
  return options;
}

// Runs a tool of the tool table and logs what it did; a missing tool logs the package
// that provides it.
void Run(AppContext& ctx, const DeviceSystem& system, std::vector<std::string> argv) {
  const std::string tool = argv.front();
  argv.erase(argv.begin());
  ProcessResult result = system.RunTool(tool, argv, Merged());
  ctx.log.WriteLog(result.command_line + " -> " +
                   (result.started ? std::to_string(result.exit_code) : result.start_error));
  if (!result.output.empty()) ctx.log.WriteLog(result.output);
}

// A child of `folder` whose name matches `name` ignoring case, as FAT looks names up.
fs::path FindIgnoringCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (EqualsNoCase(it->path().filename().string(), name)) return it->path();
  return {};
}

// Whether `folder` of an unmounted FAT volume holds `name` (ignoring case), read with
// mtools. mdir -a shows hidden and system files too, as ldlinux.sys is both.
bool FatHas(const DeviceSystem& system, const std::string& device, const std::string& folder, const std::string& name) {
  ProcessOptions options = Merged();
  options.mode = LaunchMode::ReadHidden;  // mtools' complaints about geometry go to stderr
  ProcessResult result = system.RunTool("mdir", {"-a", "-b", "-i", device, "::" + folder}, options);
  if (!result.ok()) return false;
  size_t start = 0;
  while (start < result.output.size()) {
    size_t end = result.output.find('\n', start);
    if (end == std::string::npos) end = result.output.size();
    std::string entry = result.output.substr(start, end - start);
    start = end + 1;
    while (!entry.empty() && (entry.back() == '/' || entry.back() == '\r')) entry.pop_back();
    if (EqualsNoCase(entry.substr(entry.rfind('/') + 1), name)) return true;
  }
  return false;
}

// Writes syslinux's MBR boot code over the first 440 bytes of the disk; the disk
// signature and the partition table after them stay as they are. With `partition`
// (a DOS table) that partition also becomes the only active one.
bool WriteMbrCode(AppContext& ctx, const DeviceSystem& system, const std::string& disk, const fs::path& image,
                  int partition = 0) {
  auto code = ReadBootCode(image);
  if (!code || code->size() < kMbrBootCodeSize) {
    ctx.log.WriteLog("MBR image not readable: " + image.string());
    return false;
  }
  std::string sector = *code, why;
  if (partition > 0) {
    sector = system.read_head(disk, kSectorSize);
    if (!PutBootRecord(sector, *code, partition, why)) {
      ctx.log.WriteLog("MBR not written on " + disk + ": " + why);
      return false;
    }
  }
  bool ok = system.write_boot_code(disk, sector);
  ctx.log.WriteLog(ok ? "MBR written on " + disk : "MBR not written on " + disk);
  if (ok && partition > 0) ctx.log.WriteLog("Partition " + std::to_string(partition) + " of " + disk + " active");
  return ok;
}

}  // namespace

bool HasLdlinux(const DeviceSystem& system, const USB_info& volume) {
  if (volume.Mounted()) {
    fs::path folder = FindIgnoringCase(volume.MountPoint, kBootFolder);
    return !folder.empty() && !FindIgnoringCase(folder, "ldlinux.sys").empty();
  }
  return volume.FsType == "vfat" && FatHas(system, volume.Device, std::string("/") + kBootFolder, "ldlinux.sys");
}

bool InstallSyslinux(AppContext& ctx, const DeviceSystem& system, const USB_info& volume, const BootCode& code) {
  ctx.log.WriteLog("Change label in " + volume.Device);
  if (volume.FsType == "vfat")
    Run(ctx, system, {"fatlabel", volume.Device, kTargetLabel});
  else if (volume.FsType == "ntfs")
    Run(ctx, system, {"ntfslabel", volume.Device, kTargetLabel});
  ctx.log.WriteLog("Label changed; fix syslinux");

  // Both installers want the folder to exist; syslinux even crashes (and exits 0)
  // without it, so it is looked for first.
  if (volume.Mounted()) {
    fs::path folder = FindIgnoringCase(volume.MountPoint, kBootFolder);
    if (folder.empty())
      ctx.log.WriteLog("No folder VELMO on " + volume.MountPoint);
    else
      Run(ctx, system, {"extlinux", "--install", folder.string()});
  } else if (volume.FsType == "vfat") {
    if (!system.FindTool("mdir"))
      ctx.log.WriteLog(MissingToolLine("mdir", FindToolDescriptor("mdir")));
    else if (!FatHas(system, volume.Device, "/", kBootFolder))
      ctx.log.WriteLog("No folder VELMO on " + volume.Device);
    else
      Run(ctx, system, SyslinuxInstallCommand(kBootFolder, volume.Device));
  } else {
    ctx.log.WriteLog("syslinux needs " + volume.Device + " mounted");
  }
  ctx.log.WriteLog("Syslinux fixed");
  if (!HasLdlinux(system, volume)) return false;

  // The MBR and the active flag belong to a partitioned disk only. Only the firmware
  // reads the flag: sector 0 is written as a whole and the kernel is not asked to
  // re-read a table whose partitions may be mounted.
  if (volume.PartitionNumber > 0) {
    const std::string number = std::to_string(volume.PartitionNumber);
    if (volume.PartitionTable == "dos") {
      WriteMbrCode(ctx, system, volume.DiskDevice, code.mbr, volume.PartitionNumber);
    } else if (volume.PartitionTable == "gpt") {
      WriteMbrCode(ctx, system, volume.DiskDevice, code.gptmbr);
      Run(ctx, system, {"sfdisk", "--no-tell-kernel", "--part-attrs", volume.DiskDevice, number, "LegacyBIOSBootable"});
    }
    // The disk was written whole: where nothing of it is mounted, udev makes the kernel
    // read its table again, and the volume's node is away for that moment.
    if (system.settle) system.settle(system.settle_ms);
  }
  return true;
}

CommandResult FixBootSector(AppContext& ctx, DeviceSession& session, const BootCode& code) {
  USB_info volume;
  if (auto refused = GuardTarget(ctx, session, true, volume)) return *refused;
  // One writer per stick: a build or a repair of another copy of the program waits.
  WriterLock writer;
  if (!writer.Take(volume.Device) && writer.busy()) {
    ctx.ui->Message(MessageKind::Error, kProgramTitle, writer.error());
    return {CommandOutcome::Failed, false, writer.error()};
  }
  ctx.ui->AddReport(rsfixbootsectstart.Text());
  // BOOTSECT.EXE writes a Windows boot sector; nothing on this system does that.
  ctx.log.WriteLog("BOOTSECT.exe not available: boot sector not rewritten");
  ctx.ui->AddReport(rsnobootsect.Text());
  ctx.ui->AddReport(rsfixbootsectend.Text());

  BootWrite write = MakeBootable(ctx, session.system(), volume, HelperOp::Repair, code);
  if (write.not_written) return {CommandOutcome::NoRights, false, write.detail};
  if (!write.ok) {
    ctx.log.WriteLog("USB not bootable");
    return {CommandOutcome::Failed, false, write.detail};
  }
  ctx.ui->SetStatus(kPanelActivity, rsusbbootable.Text());
  ctx.ui->AddReport(" ..." + rsusbbootable2.Text());
  return {CommandOutcome::Done, false, "bootable"};
}

}  // namespace velmo
