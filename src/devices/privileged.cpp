/*
 * Joins the program to velmo-helper from both sides. The caller side locates the helper, runs it
 * through pkexec with a request on standard input, and sorts the outcome into an answer, a needed
 * authorisation or a refusal. It then reports that outcome to the log and the person.
 * WritesInProcess decides whether the helper is needed at all, and RunFormatter and
 * InstallSyslinux do the writing when it is not. The helper side, ServeHelperRequest, checks it
 * runs as root, re-runs discovery with its own settings and serves the request only for a unit
 * that discovery offers.
 */
#include "devices/privileged.h"

#include <fstream>

#include "app/format.h"
#include "devices/device_strings.h"
#include "devices/qemu_disk.h"
#include "devices/target_commands.h"
#include "platform/process.h"
#include "platform/this_process.h"

#ifndef VELMO_HELPER_INSTALLED
// Used unless the build defines another path; it is the second of the three HelperCandidates.
#define VELMO_HELPER_INSTALLED "/usr/local/libexec/velmo/velmo-helper"
#endif
// The installed helper seen from the installed programs' folder (bin/ to libexec/velmo/).
#ifndef VELMO_HELPER_FROM_BIN
#define VELMO_HELPER_FROM_BIN "../libexec/velmo/velmo-helper"
#endif

namespace velmo {

namespace fs = std::filesystem;

namespace {

// pkexec's own exit codes: 126 the person dismissed the dialog, 127 not authorised or
// pkexec could not ask at all.
constexpr int kPkexecDismissed = 126;
// 127 counts as a refusal only when the output says "Not authorized"; otherwise it means
// authorisation could not be asked for.
constexpr int kPkexecFailed = 127;

// Only trailing newlines, spaces and carriage returns are removed; leading text is kept.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// A refused answer with no log lines and no descriptor (fd keeps -1).
HelperAnswer Refuse(const std::string& reason) { return {HelperResult::Refused, reason, {}}; }

// Depth-first over the node and its children; a node holds its own path.
bool HoldsPath(const BlockNode& node, const std::string& device) {
  if (node.path && *node.path == device) return true;
  for (const auto& child : node.children)
    if (HoldsPath(child, device)) return true;
  return false;
}

// Whether `volume` is on the disk `disk` (a whole disk's volumes: why QEMU may not
// have that disk).
bool OnDisk(const ScanInputs& inputs, const std::string& disk, const std::string& volume) {
  // Only top-level nodes are compared with `disk`, and a disk holds itself, so `disk` equal to
  // `volume` gives true.
  LsblkTree tree = ParseLsblk(inputs.lsblk_json);
  for (const auto& node : tree.devices)
    if (node.path && *node.path == disk) return HoldsPath(node, volume);
  return false;
}

// Whether `device` is, or is on, the running system's disk (which discovery leaves
// out without listing its volumes when it has none it recognises).
bool OnSystemDisk(const ScanInputs& inputs, const std::string& device) {
  // An unreadable tree gives false, and ServeHelperRequest then falls back to its generic
  // "discovery does not list it".
  LsblkTree tree = ParseLsblk(inputs.lsblk_json);
  if (!tree.ok()) return false;
  // Disks flagged as the system's are matched back to lsblk nodes by name, so their partitions
  // count too.
  for (const RawDisk& disk : CollectDisks(tree.devices, inputs)) {
    if (!disk.system) continue;
    for (const auto& node : tree.devices)
      if (node.name == disk.name && HoldsPath(node, device)) return true;
  }
  return false;
}

}  // namespace

fs::path InstalledHelperPath() { return VELMO_HELPER_INSTALLED; }

// Candidates are tried in this order: relative to the program's folder, the installed path, then
// beside the program. Empty inputs are skipped. For a program folder "/usr/local/bin", the first
// candidate normalises to "/usr/local/libexec/velmo/velmo-helper".
std::vector<fs::path> HelperCandidates(const fs::path& executable_folder, const fs::path& installed) {
  std::vector<fs::path> candidates;
  if (!executable_folder.empty()) candidates.push_back((executable_folder / VELMO_HELPER_FROM_BIN).lexically_normal());
  if (!installed.empty()) candidates.push_back(installed.lexically_normal());
  if (!executable_folder.empty()) candidates.push_back((executable_folder / "velmo-helper").lexically_normal());
  return candidates;
}

// The first regular file wins, and a failed check counts as absent. An empty path means none was
// found, which CallHelperWith reports.
fs::path HelperPath() {
  std::error_code ec;
  for (const fs::path& candidate : HelperCandidates(ExecutableFolder(), InstalledHelperPath()))
    if (fs::is_regular_file(candidate, ec)) return candidate;
  return {};
}

HelperCall CallHelper(const HelperRequest& request) {
  return CallHelperWith(FindProgram("pkexec"), HelperPath(), request);
}

HelperCall CallHelperWith(const fs::path& pkexec, const fs::path& helper, const HelperRequest& request) {
  HelperCall call;
  // Both missing-program cases return the default kind AuthorisationNeeded, with only `detail`
  // set.
  if (pkexec.empty()) {
    call.detail = "pkexec is not installed (Debian package pkexec)";
    return call;
  }
  if (helper.empty()) {
    call.detail = "velmo-helper is not installed";
    return call;
  }
  // QEMU's disk comes back as a descriptor, over a socket pair rather than a pipe.
  if (request.op == HelperOp::Qemu) return CallHelperForDescriptor(pkexec, helper, request);
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  // The helper reads this text on standard input; ParseHelperAnswer skips anything pkexec prints
  // before the answer header.
  options.input = RequestText(request);
  // A format of a large stick takes minutes; the person may also take a while to answer.
  options.timeout_ms = 60 * 60 * 1000;
  ProcessResult run = RunProcess({pkexec.string(), helper.string()}, options);
  return HelperCallFrom(run);
}

// Precedence: a process that never started is AuthorisationNeeded with its start error. Any output
// holding a valid answer is Answered, whatever the exit code, so a helper exiting 1 with
// "result=failed" is still answered. Only otherwise does pkexec's exit code decide: 126 is
// refused, 127 with "Not authorized" is refused, and anything else is needed.
HelperCall HelperCallFrom(const ProcessResult& run) {
  HelperCall call;
  if (!run.started) {
    call.detail = run.start_error;
    return call;
  }
  if (auto answer = ParseHelperAnswer(run.output)) {
    call.kind = HelperCallKind::Answered;
    call.answer = *answer;
    return call;
  }
  call.detail = Trimmed(run.output);
  // Silent output still yields a detail, such as the command line with "ended with 127".
  if (call.detail.empty()) call.detail = run.command_line + " ended with " + std::to_string(run.exit_code);
  if (run.exit_code == kPkexecDismissed ||
      (run.exit_code == kPkexecFailed && run.output.find("Not authorized") != std::string::npos))
    call.kind = HelperCallKind::AuthorisationRefused;
  else
    call.kind = HelperCallKind::AuthorisationNeeded;
  return call;
}

// Root writes everything itself. Otherwise the volume node must be writable, and a disk write
// (boot code on the whole disk) also needs the disk node, unless the volume is the whole disk.
// Example: /dev/sdb1 writable but /dev/sdb not gives false when `disk` is true.
bool WritesInProcess(const DeviceSystem& system, const USB_info& volume, bool disk) {
  if (system.is_root) return true;
  if (!system.accessible(volume.Device, true)) return false;
  return !disk || volume.PartitionNumber == 0 || system.accessible(volume.DiskDevice, true);
}

// Returns true only for an answered "done". `detail` is set on every path. A "failed" answer
// returns false without a message here, leaving it to the caller.
bool ReportHelperCall(AppContext& ctx, const HelperCall& call, const std::string& unit, std::string& detail) {
  switch (call.kind) {
    case HelperCallKind::AuthorisationNeeded: {
      ctx.log.WriteLog("Authorisation needed for " + unit + ": " + call.detail);
      detail = "authorisation needed: " + call.detail;
      ctx.ui->Message(MessageKind::Error, kProgramTitle,
                      FormatRs(rsauthneeded, "%s %s", {unit, call.detail},
                               "Writing to the unit " + unit +
                                   " needs an administrator's authorisation, which could not be asked for: " +
                                   call.detail + ". Nothing has been changed."));
      return false;
    }
    case HelperCallKind::AuthorisationRefused: {
      ctx.log.WriteLog("Authorisation refused for " + unit + ": " + call.detail);
      detail = "authorisation refused";
      ctx.ui->Message(
          MessageKind::Error, kProgramTitle,
          FormatRs(rsauthrefused, "%s", {unit},
                   "The authorisation to write to the unit " + unit + " was refused: nothing has been changed."));
      return false;
    }
    case HelperCallKind::Answered:
      break;
  }
  // The helper's log lines are copied before the result is examined, so a failed run still leaves
  // the formatter's output in the local log.
  for (const auto& line : call.answer.log) ctx.log.WriteLog("velmo-helper: " + line);
  detail = call.answer.reason;
  if (call.answer.result == HelperResult::Refused) {
    ctx.log.WriteLog("velmo-helper refused " + unit + ": " + call.answer.reason);
    ctx.ui->Message(MessageKind::Error, kProgramTitle,
                    FormatRs(rshelperrefused, "%s %s", {unit, call.answer.reason},
                             "velmo-helper refused to write to the unit " + unit + ": " + call.answer.reason));
    detail = "velmo-helper refused: " + call.answer.reason;
    return false;
  }
  return call.answer.result == HelperResult::Done;
}

// Arguments are "-n label [-I] device", e.g. "-n VELMO -I /dev/sdb" for a whole disk. The tool is
// looked up under its archive name through system.RunTool.
ProcessResult RunFormatter(const DeviceSystem& system, const std::string& device, const std::string& label,
                           bool whole_disk) {
  std::vector<std::string> args = {"-n", label};
  // mkfs.fat refuses a whole disk unless told: discovery offered this file system
  // on the whole disk, so that is where it goes.
  if (whole_disk) args.push_back("-I");
  args.push_back(device);
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.timeout_ms = 30 * 60 * 1000;
  return system.RunTool("fat32format.exe", args, options);
}

// Writes in process when it can, or when no helper function is set. Otherwise it asks the helper.
// `not_written` separates "nothing changed" (no authorisation, or refused) from a write that
// failed.
BootWrite MakeBootable(AppContext& ctx, const DeviceSystem& system, const USB_info& volume, HelperOp op,
                       const BootCode& code) {
  BootWrite write;
  if (WritesInProcess(system, volume, true) || !system.helper) {
    write.ok = InstallSyslinux(ctx, system, volume, code);
    if (!write.ok) write.detail = "VELMO/ldlinux.sys is not on the volume";
    return write;
  }
  HelperRequest request;
  request.op = op;
  request.device = volume.Device;
  HelperCall call = system.helper(request);
  write.ok = ReportHelperCall(ctx, call, UnitText(volume), write.detail);
  write.not_written = call.kind != HelperCallKind::Answered || call.answer.result == HelperResult::Refused;
  return write;
}

// Checks run in order: root, existence, block device, canonical path, discovery, then the unit
// must be offered. Each failure is a refusal with a reason, and only then is the request
// dispatched by operation.
HelperAnswer ServeHelperRequest(const HelperRequest& request, const DeviceSystem& system, bool fixed_disks,
                                const fs::path& scratch) {
  if (!system.is_root) return Refuse("velmo-helper must run as root");
  if (!system.exists(request.device)) return Refuse(request.device + " does not exist");
  if (!system.block_device || !system.block_device(request.device))
    return Refuse(request.device + " is not a block device");
  // Discovery names nodes by their own path, not by a link to them.
  std::error_code ec;
  // Resolves links such as /dev/disk/by-id entries to the node discovery lists; if resolution
  // fails, the path is kept as given.
  std::string device = fs::canonical(request.device, ec).string();
  if (ec) device = request.device;

  // The helper's own discovery, with its own rules: removable units only (unless root
  // asks in person), NTFS allowed, no blacklist (the caller's blacklist only narrows).
  std::string error;
  ScanInputs inputs = system.Gather(error);
  if (!error.empty()) return Refuse("the list of disks could not be read: " + error);
  ScanSettings settings;
  // Fixed disks are considered only when `fixed_disks` is set.
  settings.hide_hd = !fixed_disks;
  ScanOutcome scan = Discover(inputs, settings);
  // QEMU takes a whole disk: the disk of an offered volume.
  const bool disk_op = request.op == HelperOp::Qemu;
  const USB_info* volume = nullptr;
  for (const auto& offered : scan.offered)
    if (offered.Device == device || (disk_op && offered.DiskDevice == device)) volume = &offered;
  if (!volume) {
    // A skipped unit gives discovery's own reason; for QEMU that includes any skipped volume on
    // the requested disk.
    for (const auto& skipped : scan.skipped)
      if (skipped.device == device || (disk_op && OnDisk(inputs, device, skipped.device)))
        return Refuse(device + " is not offered: " + skipped.reason);
    if (OnSystemDisk(inputs, device)) return Refuse(device + " is not offered: on the disk of the running system");
    return Refuse(device + " is not offered: discovery does not list it");
  }

  if (disk_op) {
    // A partition path matched by Device is refused for QEMU unless it is itself its disk.
    if (volume->PartitionNumber != 0 && volume->DiskDevice != device)
      return Refuse(device + " is a partition: QEMU takes the whole disk " + volume->DiskDevice);
    return OpenDiskAnswer(device, request.write);
  }

  if (request.op == HelperOp::Format) {
    // The helper never unmounts, so a mounted volume is refused; the caller unmounts before
    // asking.
    if (volume->Mounted()) return Refuse(device + " is mounted at " + volume->MountPoint + ": unmount it first");
    // -I is added for a whole disk or on the second attempt.
    ProcessResult run = RunFormatter(system, device, request.label, volume->PartitionNumber == 0 || request.retry);
    HelperAnswer answer;
    answer.log.push_back(run.command_line + " -> " + (run.started ? std::to_string(run.exit_code) : run.start_error));
    if (!run.output.empty()) answer.log.push_back(Trimmed(run.output));
    answer.result = run.ok() ? HelperResult::Done : HelperResult::Failed;
    answer.reason = run.ok() ? "formatted" : "the formatter failed";
    return answer;
  }

  // The boot record and syslinux, through the same code a root process runs.
  SilentUi silent;
  AppContext ctx(scratch, silent);
  const bool ok = InstallSyslinux(ctx, system, *volume);
  HelperAnswer answer;
  std::ifstream log(ctx.log.DailyLogPath());
  // Every line of the scratch context's daily log goes into the answer, and AnswerText flattens
  // each to one line.
  for (std::string line; std::getline(log, line);) answer.log.push_back(line);
  answer.result = ok ? HelperResult::Done : HelperResult::Failed;
  answer.reason = ok ? "bootable" : "VELMO/ldlinux.sys is not on the volume";
  return answer;
}

}  // namespace velmo
