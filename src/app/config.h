#pragma once
// The window state mirrored from the settings file CFG/VELMO.ini (menu check marks,
// enabled items, the font size, the direct-extraction flag, the virtual disk; IsoFolder
// and TempFolder live in AppContext) and the handlers that change settings: LoadConfig,
// the boolean menu toggles, the proxy switch, the download wait time and "Reset
// settings". The window (or the command line) owns one Config and shows what it holds;
// every change is written to the file at once, as the settings store keeps no cache.
//
// Three switches are kept in the same file, under keys of this program's choosing:
//   USB/DisableQuillon  "Disable quillon" (MenuUSBDisabQuillon), "1"/"0", first run "0"
//   USB/MenuEFI         "Use menu EFI" (MenuUSBEFI), "1"/"0", first run "0"
//   USB/EfiSecureBoot   "Enable Signed for Secure Boot" (MenuUsbEfiSB), "1"/"0", first run "0"
// The proxy password is not kept in the file at all (see proxy_secret.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct AppContext;

// What every stick carries besides the images (boot files, menus, background), with and
// without the UEFI menus; "Use menu EFI" adds or removes the difference.
inline constexpr std::int64_t kBaseSizeEfi = 39'583'744;
inline constexpr std::int64_t kBaseSizeBios = 14'696'448;
inline constexpr std::int64_t kEfiMenuBytes = kBaseSizeEfi - kBaseSizeBios;  // 24,887,296
inline constexpr std::int64_t BaseSize(bool menu_efi) { return menu_efi ? kBaseSizeEfi : kBaseSizeBios; }

// Check marks of the menu items that show settings, named after the items.
struct MenuMarks {
  // ISO menu
  bool MenuISOTimeUse = false;  // ISO/TimeoutUseISO
  bool MenuISOShutd = false;    // ISO/Shutdown
  // USB menu
  bool MenuUSBTimeUse = false;        // USB/TimeoutUseUSB
  bool MenuUSBShutd = false;          // USB/Shutdown (not read back at start-up)
  bool MenuUSBuseoldgrub = false;     // USB/old_grub
  bool MenuUSBPersistenceOn = false;  // USB/Persistence
  bool MenuUSBHideHD = false;         // USB/HideHD
  bool MenuBLEn = false;              // USB/BlackList
  bool MenuUSBRWiso = false;          // USB/RWiso
  bool MenuUSBNTFS = false;           // USB/NTFS
  bool MenuUSBEstDir = false;         // USB/directEx
  bool MenuUSBDisabQuillon = false;   // USB/DisableQuillon
  bool MenuUSBEFI = false;            // USB/MenuEFI
  bool MenuUsbEfiSB = false;          // USB/EfiSecureBoot
  // Download menu
  bool MenuDownMsgBox = false;   // Download/msgBox
  bool MenuDownRepo = false;     // Download/repo
  bool MenuDownProxyEn = false;  // Download/proxy
  bool MenuDown20 = false;       // Download/wait_new = 20 ("2 seconds")
  bool MenuDown50 = false;       // 50 ("5 seconds")
  bool MenuDown100 = false;      // 100 ("10 seconds")
  // QEMU menu
  bool MenuQEMU64bit = false;   // Qemu/64bit
  bool MenuQEMUF12 = false;     // Qemu/F12menu
  bool MenuQEMUKVM = false;     // Qemu/KVM
  bool MenuQEMUEnVHD = false;   // Qemu/EnableVHD
  bool MenuQEMUUseVHD = false;  // Qemu/UseVHDhda

  bool operator==(const MenuMarks&) const = default;
};

using MarkOf = bool MenuMarks::*;

// One boolean menu item of the toggle table.
struct ToggleItem {
  const char* name;  // the menu item's name, "MenuUSBHideHD"
  MarkOf mark;
  const char* section;
  const char* key;
};
// Every item a plain toggle flips (the proxy and the wait-time items have their own
// handlers).
const std::vector<ToggleItem>& ToggleItems();
const ToggleItem* FindToggleItem(std::string_view name);

// What the window tells LoadConfig about itself.
struct LoadConfigFacts {
  bool drive_chosen = false;  // the drive box shows a volume, not "USB"
  bool burner_known = false;  // a burner has been found
};

struct ToggleResult {
  bool checked = false;        // the item's new check mark
  bool search_drives = false;  // the drive list must be searched again
};

class Config {
 public:
  MenuMarks marks;

  // Items LoadConfig may disable, and the virtual-disk items it enables.
  bool test_usb_enabled = true;  // "Test USB" and its side button
  bool burn_enabled = true;      // "Erase", "Burn ISO", the burn side button; burner and speed boxes cleared
  bool vhd_enabled = false;      // "Enable Virtual HD"
  bool use_vhd_enabled = false;  // "Use Virtual HD as hda"

  bool direct_extraction = true;  // builds extract straight to the target
  std::string virtual_hd;         // Qemu/PositionVirtualHD, when that file exists
  std::optional<int> font_size;   // Settings/textsize; nothing: the designed sizes
  std::optional<int> num_dl;      // value for the NumDL spin box (set by a first run only)
  bool first_run = false;         // the last load found no settings file

  // Start-up and "Reset settings": reads the file into this state and into
  // ctx.iso_folder / ctx.temp_folder, repairing folders that no longer exist; creates
  // the file with the first-run values when it is missing. Also sets the translator's
  // language code from Settings/language.
  void LoadConfig(AppContext& ctx, LoadConfigFacts facts = {});

  // A boolean menu item: writes the opposite of its check mark and checks it to match,
  // with the item's extra effects ("Enable NTFS Support" warns when switched on and asks
  // for a new drive search; "Direct Extraction" flips the flag; "Enable Virtual HD" off
  // also clears "Use Virtual HD as hda"). An item outside the toggle table is left alone.
  ToggleResult Toggle(AppContext& ctx, MarkOf item);

  // "Enable Proxy": off when on; when off, a missing user name first opens the proxy
  // dialog (`open_proxy_dialog`), and the proxy goes on only with a user name stored.
  void ToggleProxy(AppContext& ctx, const std::function<void()>& open_proxy_dialog);

  // "2 seconds", "5 seconds", "10 seconds" (20, 50, 100 tenths): nothing when already
  // checked, else writes Download/wait_new and checks only that item.
  void ChooseWaitTime(AppContext& ctx, int tenths);

  // "Reset settings", the part outside the lists: deletes VELMO.ini (and the stored
  // proxy password), loads the first-run values, deletes CFG/charger.xml and shows
  // "settings reseted" in status panel 1. Returns the space now needed on the target
  // (base size + `personal_files_size`). The window then unticks every list, empties
  // the selection, shows the returned size in SpazioISO, refreshes the tab counters and
  // status panel 4, and re-reads the catalogue's service links.
  std::int64_t ResetSettings(AppContext& ctx, std::int64_t personal_files_size, LoadConfigFacts facts = {});

 private:
  void LoadExisting(AppContext& ctx);
  void WriteFirstRun(AppContext& ctx);
};

// "Open ISO Folder": the folder to open in the file manager (Settings/ISO_directory,
// default the program folder).
std::string OpenIsoFolder(const AppContext& ctx);

// "Choose ISO Folder" / "Select ISO folder": a folder choice starting at IsoFolder; a
// different folder becomes IsoFolder at once and is stored only when it passes
// CheckPath ("ISO Folder choosed"). Returns true when a new folder was taken.
bool ChooseIsoFolder(AppContext& ctx);
// "Change temporary folder": the same for TempFolder ("Temp Folder choosed"), which
// takes the new folder only together with the stored key, when the check passes.
bool ChangeTempFolder(AppContext& ctx);

}  // namespace velmo
