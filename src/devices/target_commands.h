#pragma once
// The USB menu's commands on the chosen target outside a build: "Format USB", "Fix
// bootsect corrupted", "Fix old quillon", "Disable quillon". Each acts on the volume the
// session has chosen, and only when a fresh discovery still offers that very unit; each
// changes nothing when this process may not write the device and says which command
// grants the right.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "devices/device_session.h"

namespace velmo {

struct AppContext;
class Config;

enum class CommandOutcome {
  Done,         // formatted; bootable
  Failed,       // the format could not be confirmed; the volume is not bootable
  Cancelled,    // the person answered No
  NoTarget,     // no volume chosen, or it is gone
  Refused,      // discovery does not offer the volume
  NoRights,     // this process may not write the device
  Unavailable,  // the helper does not exist on this system
};

struct CommandResult {
  CommandOutcome outcome = CommandOutcome::Failed;
  bool remount_failed = false;  // format: formatted, but the volume could not be mounted again
  std::string detail;           // what went wrong, for the command line
  bool ok() const { return outcome == CommandOutcome::Done; }
};

// The label a formatted target gets (the builder labels it so too).
inline constexpr const char* kTargetLabel = "VELMO";
// Windows could not format more than this as FAT32, so the second attempt is kept below it.
inline constexpr std::int64_t kFallbackLimit = 34'359'738'368;

// The free-space test of a format: fewer than 150,000 bytes in use.
bool FormatLooksDone(std::int64_t total, std::int64_t free);
// Whether a second attempt is made after the first could not be confirmed.
bool FallbackAllowed(std::int64_t total);
// How a volume is named in the questions and messages: "/media/alice/STICK (/dev/sdb1)".
std::string UnitText(const USB_info& volume);

// Cancel of a running format, set from any thread. A format never leaves half a file
// system: up to the moment the stick is written (the question, the unmount, the
// administrator's authorisation that the helper waits for) a cancel stops it, the volume
// is mounted again as it was and the result is Cancelled with "Cancelled" in the report.
// Once the formatter runs it is not stopped: the format completes and the report says
// that it was too late to cancel.
struct FormatCancel {
  std::atomic<bool> requested{false};
};

// "Format USB": mkfs.fat -F 32 on the volume's device (unmounted first, mounted again
// after), then the free-space and empty-root checks, with one more attempt below 32 GiB.
CommandResult FormatStick(AppContext& ctx, DeviceSession& session, const FormatCancel* cancel = nullptr);

// Where the syslinux MBR images are.
struct BootCode {
  std::filesystem::path mbr = "/usr/lib/syslinux/mbr/mbr.bin";
  std::filesystem::path gptmbr = "/usr/lib/syslinux/mbr/gptmbr.bin";
};

// The syslinux part of making a target bootable, as the build's last step and the
// repair do it: label VELMO; syslinux's boot code into VELMO/ (extlinux on a mounted
// volume, syslinux through mtools on an unmounted FAT one; the folder must exist); then
// syslinux's MBR on the disk and the partition marked bootable. True when
// VELMO/ldlinux.sys exists afterwards. Writes its steps to the log.
bool InstallSyslinux(AppContext& ctx, const DeviceSystem& system, const USB_info& volume, const BootCode& code = {});
// Whether VELMO/ldlinux.sys is on the volume.
bool HasLdlinux(const DeviceSystem& system, const USB_info& volume);

// "Fix bootsect corrupted". BOOTSECT does not exist here: the boot sector is not
// rewritten (the report says so); the syslinux part runs.
CommandResult FixBootSector(AppContext& ctx, DeviceSession& session, const BootCode& code = {});

// "Fix old quillon": the quillon helper does not exist here; says so and changes nothing.
CommandResult FixOldQuillon(AppContext& ctx, DeviceSession& session);
// "Disable quillon": flips and stores the switch; switching it off (asking for quillon)
// explains that the helper is missing. Returns the new check mark; when it is set, the
// window thins the Windows list (ThinWindowsSelection).
bool ToggleQuillon(AppContext& ctx, Config& config);

// Without quillon only one image of each kind can boot: given the `derivata` and the
// check mark of each row of the Windows list in order, the rows to uncheck (every
// checked "Windows_installer_DER" after the first, likewise "WindowsPE_2_DER").
// "WindowsPE_DER" rows are left to the selection's Windows-PE count.
std::vector<std::size_t> ThinWindowsSelection(const std::vector<std::pair<std::string, bool>>& rows);

}  // namespace velmo
