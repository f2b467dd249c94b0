#pragma once
// Windows installers and PE images on a stick: each keeps its own folder, and the first
// (default) one gives its folders the standard names Windows setup looks for
// ("sources", "boot\BCD", "EFI\microsoft"). What is written for the boot-time helper that
// switches images (quillon) is kept as files: QUILLON.COM, QIX_qln.xml (enciphered with
// the stick's key), QIX_QLN_EFI.COM, sources\recovery.txt, the per-image marker
// DirEstrazione\ID.txt and the per-image GRUB2 file boot\grub\ID.cfg. The helper itself
// does not exist on this platform: the default image is the one that boots.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

struct AppContext;
class BuildJob;
class RuleCommandTable;
class TargetVolume;
struct Software;

// DirMovei386(F0 folder, F1 new name): base + F0 is renamed to base + F1 and the file
// SETUPLDR.BIN in it loses a read-only flag; a failed rename is an error.log line.
void DirMovei386(BuildJob& th, const std::string& folder, const std::string& new_name);

// SetDefaultWindows: when the base holds no "sources" yet, the entry's BCD, extraction
// folder and EFI folder take the standard names and boot\QUILLON.COM names them.
// `stick_root` (may be empty) is the stick's own root, looked at too: an image already
// default there stays the default.
void SetDefaultWindows(BuildJob& th, const Software& entry, const std::filesystem::path& stick_root = {});

// VELMO\softwareWIN.xml under `root`.
std::filesystem::path WindowsInventoryFile(const std::filesystem::path& root);
// AddWindowsInventory: appends the entry (namePE, device, identifier) unless its ID is
// there. False when the file cannot be written.
bool AddWindowsInventory(const std::filesystem::path& root, const Software& entry, const std::string& device,
                         const std::string& identifier);
// CountWindowsInventory: the number of images listed; 0 without the file.
int CountWindowsInventory(const std::filesystem::path& root);

// The key of QIX_qln.xml on one stick: the disk's total-sector count text, a separator
// and the first 15 characters of the setting USB/QuillonKey.
std::string QuillonKey(AppContext& ctx, const std::string& target_sectors);

// The marker DirEstrazione\ID.txt (entry name, NomeSoftware) when missing.
void WriteWindowsMarker(const std::filesystem::path& base, const Software& entry);
// The lines of boot\grub\ID.cfg for one image (the UEFI boot of that image): the image's
// own loader, in its folder (or in `loader_folder` under it, "efi/boot/"), is chained.
std::string WindowsGrubFile(const Software& entry, const std::string& loader_folder = "");

// The quillon state update of one entry (boot folder of the target): QIX_qln.xml
// (enciphered under `key`) and QIX_QLN_EFI.COM. False when QIX_qln.xml exists but
// cannot be deciphered (the state files are then left as they are).
bool UpdateQuillonState(AppContext& ctx, const std::filesystem::path& boot, const Software& entry,
                        const std::string& key);

// PreparaMiniISO(entry): the marker, the image's GRUB2 file when it has a UEFI loader,
// the small boot image boot\NomeSoftware.iso (made with xorriso: the image's boot
// manager and its BCD store, whose paths under "\sources\" are moved into the image's
// folder), the helper state and sources\recovery.txt. The DOS side of the helper
// (quillon.exe, bfi.exe) does not exist here: each is logged as missing.
void PreparaMiniISO(BuildJob& th, const Software& entry);

// RestoreWindowsNames: the image named in sources\recovery.txt gets its own folder names
// back (from QIX_qln.xml); QUILLON.COM is emptied. On a stick image the folders are
// renamed inside the image.
void RestoreWindowsNames(AppContext& ctx, TargetVolume& volume, const std::string& key);
void RestoreWindowsNames(AppContext& ctx, const std::filesystem::path& root, const std::string& key);

// Before an image's folders are removed: its line leaves boot\QIX_QLN_EFI.COM (the old
// list kept as QIX_QLN_EFI.COM.OLD), and a Windows image that owns "sources" gives that
// folder its own name back.
void ForgetWindowsBootEntry(AppContext& ctx, TargetVolume& volume, const Software& entry);
// After an image was removed: it leaves the Windows inventory and the helper state, and
// when no image holds the standard names, the first image left in the helper state
// takes them (boot\QUILLON.COM and sources\recovery.txt name it).
void SetNextDefaultWindows(AppContext& ctx, TargetVolume& volume, const Software& entry, const std::string& key);

// DirMovei386 and PreparaMiniISO into the rule table.
void RegisterWindowsRuleCommands(RuleCommandTable& table);

// The stick's Windows state files that a build through the temporary folder reads from
// the stick's root (relative paths): the default image's recovery file, the Windows
// inventory and the helper state.
const std::vector<std::string>& WindowsStateFiles();

// A Windows installer or PE image (its template says so).
bool IsWindowsSetupEntry(const Software& entry);
// After the rules of a Windows installer or PE image in a USB build: the default-image
// names when the stick has none yet, and its line in the Windows inventory.
void FinishWindowsEntry(BuildJob& th, const Software& entry);

}  // namespace velmo
