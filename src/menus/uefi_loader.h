#pragma once
// The UEFI items of the main window as core operations: the loader choice (GRUB 2,
// rEFInd, Clover; setting Settings/UEFI), "Use menu EFI" (setting USB/MenuEFI) and the
// build's UEFI boot-file step, which puts the chosen loader into efi/boot.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

struct AppContext;
class Settings;

enum class UefiLoader { kGrub2, kRefind, kClover };

// "GRUB2", "REFIND", "CLOVER": the stored values.
const char* LoaderSettingValue(UefiLoader loader);
// The stored choice, or nothing when unset or unknown.
std::optional<UefiLoader> StoredUefiLoader(const Settings& settings);

// The check marks of UefiGrubItem, UefiRefindItem and UefiCloverItem.
struct LoaderMarks {
  bool grub = false, refind = false, clover = false;
  bool operator==(const LoaderMarks&) const = default;
};
LoaderMarks LoaderMarksOf(const Settings& settings);

// "GRUB 2", "rEFInd" or "Clover" chosen in the USB menu's UEFI sub-menu: asks "Are you
// sure you want to choose %s ?"; on Yes stores the choice and adds "<loader> UEFI All
// done!" to the report. True when the choice was stored.
bool ChooseUefiLoader(AppContext& ctx, UefiLoader loader);

// --- "Use menu EFI" (the UEFI sub-menu, setting USB/MenuEFI)

// The selection totals of the main window.
struct SelectionTotals {
  std::int64_t SelectedBytes = 0;  // needed on the target
  std::int64_t SelectionSize = 0;  // needed in the temporary folder
};

// The space indicator SpazioISO after a change.
struct SpaceIndicator {
  std::optional<std::uint32_t> colour;  // 0x008000 fits, 0x0000FF does not (BGR); nothing: default
  std::string text;                     // FormatSize(PersonalFilesSize + SelectionSize)
};

struct DriveSpace {
  bool drive_shown = false;     // the drive box shows a volume rather than "USB"
  std::int64_t free_space = 0;  // FreeSpace of the chosen volume
};

bool MenuEfiEnabled(const Settings& settings);
// Flips and stores "Use menu EFI", moving the totals by the UEFI part of the base size
// (24,887,296 bytes); returns the new state and fills `indicator`.
bool SwitchMenuEfi(AppContext& ctx, SelectionTotals& totals, const DriveSpace& drive, std::int64_t personal_files_size,
                   SpaceIndicator& indicator);

// --- The build's UEFI boot files

struct UefiBootStep {
  enum Kind { kCopy, kMove, kDelete, kMarker } kind;
  std::string from;  // Windows-style, under the build base
  std::string to;
  bool optional = false;  // a missing source is expected (the EFI shells)
};

struct UefiBootPlan {
  // Extracted first from VELMO_1 with mode "x" into the base, in this order.
  std::vector<std::string> extract_patterns;
  std::vector<UefiBootStep> steps;
};

// --- "Enable Signed for Secure Boot" (the UEFI sub-menu, setting USB/EfiSecureBoot)

bool SecureBootEnabled(const Settings& settings);

// What the build does for the loader stored in Settings/UEFI ("" or unknown: only the
// shell files move). `direct`: the build writes straight to the stick. `secure_boot`:
// Debian's signed chain (folder "secureboot" of VELMO_1) takes efi/boot/bootx64.efi
// whatever the loader choice, since firmware with Secure Boot on starts nothing else:
// shim as bootx64.efi, the signed GRUB as grubx64.efi and MokManager as mmx64.efi beside
// it, and the configuration the signed GRUB reads from its prefix, efi/debian/grub.cfg.
UefiBootPlan PlanUefiBootFiles(const std::string& loader_value, bool direct, bool secure_boot = false);

// Runs the steps under `base` (after the extraction). Returns the files a step needed
// but did not find (logged); markers that cannot be written are logged as
// "File handling error occurred. Details: " + the reason.
std::vector<std::string> ApplyUefiBootPlan(AppContext& ctx, const std::filesystem::path& base,
                                           const UefiBootPlan& plan);

}  // namespace velmo
