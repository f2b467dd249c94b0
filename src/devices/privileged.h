#pragma once
// Device writes for a user who may not write the device: the window and velmo-cli run
// as the desktop user, and the few steps that write a device directly (the format, the
// boot record and syslinux, the repair) go through velmo-helper started by pkexec,
// which asks polkit (and the person, for a password) first. Under root, or where the
// user may write the device nodes already, the same core code runs in this process.
//
// The helper's side is here too: it checks the request on its own against discovery
// (only a volume discovery offers, never the running system's disk, never a mounted
// volume for a format) and runs the core code with argument vectors.

#include <filesystem>
#include <string>
#include <vector>

#include "app/context.h"
#include "devices/device_system.h"
#include "devices/helper_request.h"
#include "devices/target_commands.h"
#include "devices/usb_info.h"

namespace velmo {

// Where velmo-helper is: the first of HelperCandidates that is a file, for this
// program's own folder. Empty when none is.
std::filesystem::path HelperPath();
// The helper's installed place as configured at build time (the exec path of the policy
// a build tree installs).
std::filesystem::path InstalledHelperPath();
// The places velmo-helper is looked for, in order: the one installed beside a program
// in <prefix>/bin (<prefix>/libexec/velmo/velmo-helper, as a package or any staged
// install puts it, whatever prefix the build was configured with), the configured
// installed place, and the one beside the program (a program folder that runs in
// place). The paths are normal, without "..": pkexec compares the path it runs with the
// policy's exec path. `executable_folder` may be empty (the system did not say).
std::vector<std::filesystem::path> HelperCandidates(const std::filesystem::path& executable_folder,
                                                    const std::filesystem::path& installed);

// Runs `request` through `pkexec <HelperPath()>`.
HelperCall CallHelper(const HelperRequest& request);
// The same, with the program that asks (pkexec) and the helper given: pure of lookups,
// for tests. An empty `pkexec` or `helper` means it is not there.
HelperCall CallHelperWith(const std::filesystem::path& pkexec, const std::filesystem::path& helper,
                          const HelperRequest& request);

// The call as a run of pkexec went: the helper's answer, or why none came.
HelperCall HelperCallFrom(const ProcessResult& run);

// Whether this process writes `volume` itself (root, or a user with rights on the
// volume's node, and on its disk's when `disk` is written too) rather than through
// the helper.
bool WritesInProcess(const DeviceSystem& system, const USB_info& volume, bool disk);

// How a device write that could not be done in this process went through the helper:
// writes the helper's log lines to the log, and for a missing or refused authorisation
// (or a refused request) shows the message. True when the helper did the work; `detail`
// then or otherwise says what happened ("authorisation needed: ...",
// "authorisation refused", the helper's reason).
bool ReportHelperCall(AppContext& ctx, const HelperCall& call, const std::string& unit, std::string& detail);

// The formatter's run on `device` (mkfs.fat -F 32 -n label, with -I for a whole disk or
// a second attempt), as this process or the helper runs it.
ProcessResult RunFormatter(const DeviceSystem& system, const std::string& device, const std::string& label,
                           bool whole_disk);

// The syslinux part of making `volume` bootable (InstallSyslinux), in this process or
// through the helper (`op` Bootable or Repair; the helper takes syslinux's own MBR
// images, not `code`).
struct BootWrite {
  bool ok = false;
  bool not_written = false;  // no authorisation, or the helper refused: nothing was written
  std::string detail;
};
BootWrite MakeBootable(AppContext& ctx, const DeviceSystem& system, const USB_info& volume, HelperOp op,
                       const BootCode& code = {});

// The helper's work (for op=qemu the answer carries the open disk in `fd`).
// `fixed_disks`: also volumes on disks that are not removable (only for root in
// person; pkexec never lets a caller ask for it). `scratch`: a private folder for the
// log of the operation, whose lines go into the answer.
HelperAnswer ServeHelperRequest(const HelperRequest& request, const DeviceSystem& system, bool fixed_disks,
                                const std::filesystem::path& scratch);

}  // namespace velmo
