#pragma once
// The target-device state the main window keeps (UsbList, the drop-down, DriveLetter,
// the drive fields of the report tab, the space gauge, the drive caption) as a core
// object the window and the command line share. The window shows what it holds after
// each call; every message goes through the context's UiPort.
//
// DriveLetter is the chosen volume's identity: its device node ("/dev/sdb1"). The root
// a build writes to is TargetRoot(), the volume's mount point.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/device_system.h"
#include "devices/usb_info.h"

namespace velmo {

struct AppContext;
class Config;

enum class SpaceColour { Default, Green, Red };

// The report tab's six drive fields.
struct DriveFields {
  std::string DeviceUSB_Edit, SerialUSB_Edit, SerialPNP_Edit, LabelUSB_Edit, SpazioTotaleUsb_Edit, SpazioLiberoUsb_Edit;
  bool operator==(const DriveFields&) const = default;
};

// SpazioUSBProgress.
struct SpaceGauge {
  std::int64_t max = 100;
  std::int64_t position = 0;
  std::string text;
};

inline constexpr const char* kNoDriveItem = "USB";

class DeviceSession {
 public:
  explicit DeviceSession(DeviceSystem system = DeviceSystem::Real());

  // State (read by the window, the builder, the menus, the tools).
  std::vector<USB_info> UsbList;
  std::vector<std::string> items{kNoDriveItem};  // USBCombo's items
  int item_index = 0;                            // USBCombo's item index
  std::string DriveLetter;                       // the chosen volume's device node
  std::string TargetTotalSectors;
  std::int64_t UsbTotalBytes = 0;
  std::int64_t UsbUsedBytes = 0;
  std::int64_t SelectedBytes = 0;                   // kept by the selection (written elsewhere)
  std::function<std::int64_t()> PersonalFilesSize;  // the user's menus and files (written elsewhere)

  DriveFields fields;
  SpaceGauge gauge;
  std::string drive_caption = kNoDriveItem;  // LabelGroupUSB
  SpaceColour spazio_iso = SpaceColour::Default;
  bool usb_commands_enabled =
      false;  // MenuUSBCrea, MenuUSBFormat, MenuUSBUpdateMenu, MenuUSBFixQuillon, MenuUSBFixBootsect
  bool test_usb_enabled = false;  // MenuTestUSB, ImageTestUSB, ShapeTestUSB filled
  bool iso_test_enabled = false;  // ImageTestISO's state, told by the window
  bool usb_menu_enabled = true;

  // Called when a volume is chosen (with it) or none is (nullptr): loads what the target
  // holds, rebuilds the uninstall buttons and the status filters' fifth choice.
  std::function<void(const USB_info* target)> load_inventory;
  // Whether choosing an unmounted volume offers to mount it (the window does; a
  // listing from the command line does not).
  bool offer_mount = true;

  // SearchSticks: a full discovery; the first volume found is chosen.
  void SearchSticks(AppContext& ctx);
  // USBComboChange: applies the volume at item_index.
  void USBComboChange(AppContext& ctx);
  // ScanDrives: fills UsbList and items, shows the warnings; false when lsblk failed.
  bool ScanDrives(AppContext& ctx);
  // RefreshDriveSpace: re-reads label, serial and space of the chosen volume.
  void RefreshDriveSpace(AppContext& ctx);

  // A silent discovery (no boxes, no log) that replaces UsbList and keeps the chosen
  // volume chosen when the same unit (`unit_id`) still offers it at the node `keep`.
  // Returns its index; otherwise no volume is chosen any more.
  std::optional<int> Rescan(AppContext& ctx, const std::string& keep, const std::string& unit_id);
  // The offered volume whose mount point or device node is `target`, after a silent
  // discovery; nothing when discovery does not offer it.
  std::optional<int> FindOffered(AppContext& ctx, const std::string& target);

  const USB_info* Chosen() const;
  std::string ComboText() const;
  // The chosen volume's mount point; empty when none is chosen or it is not mounted.
  std::filesystem::path TargetRoot() const;

  // The toggles of the USB menu: write the setting (through the settings owner) and
  // search again. EditBlacklist runs the blacklist dialog given by the window.
  void ToggleHideHardDisks(AppContext& ctx, Config& config);
  void ToggleNtfsSupport(AppContext& ctx, Config& config);
  void ToggleBlacklist(AppContext& ctx, Config& config);
  void EditBlacklist(AppContext& ctx, const std::function<void()>& show_dialog);

  DeviceSystem& system() { return system_; }
  const DeviceSystem& system() const { return system_; }

 private:
  void ClearDriveView();
  void ShowChosen(AppContext& ctx, USB_info& info);
  bool EnsureMounted(AppContext& ctx, USB_info& info);
  DeviceSystem system_;
};

}  // namespace velmo
