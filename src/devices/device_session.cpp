/*
 * Keeps the chosen target volume and the drive view the window shows, rebuilt from a discovery
 * over lsblk's data. SearchSticks resets the view, runs ScanDrives (Gather, then Discover) and
 * applies the first offered volume through USBComboChange. USBComboChange may mount that volume,
 * fills the fields and the gauge, and hands the volume to load_inventory. Rescan and FindOffered
 * run the same discovery silently and keep or find a volume by its identity. UsbList, items and
 * item_index move together, and Chosen returns an entry only while its Device still equals
 * DriveLetter.
 */
#include "devices/device_session.h"

#include <cmath>

#include "app/config.h"
#include "app/context.h"
#include "app/format.h"
#include "devices/device_strings.h"
#include "devices/volume_mount.h"
#include "devices/volume_read.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// llround rounds halves away from zero, so 1.5 becomes 2; the sizes held in USB_info are doubles
// and are turned into whole bytes here.
std::int64_t Round(double value) { return static_cast<std::int64_t>(std::llround(value)); }

// Lets two spellings of one path compare equal: "/media/a/../b/" becomes "/media/b" once the
// trailing slash is dropped, while "/" stays "/".
std::string Normalised(const std::string& path) {
  std::string text = fs::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

DeviceSession::DeviceSession(DeviceSystem system) : system_(std::move(system)) {}

const USB_info* DeviceSession::Chosen() const {
  if (item_index < 0 || item_index >= static_cast<int>(UsbList.size())) return nullptr;
  // An index in range is not enough: the entry must still be the node in DriveLetter, so a cleared
  // DriveLetter (after a failed Rescan) means nothing is chosen.
  if (DriveLetter.empty() || UsbList[item_index].Device != DriveLetter) return nullptr;
  return &UsbList[item_index];
}

std::string DeviceSession::ComboText() const {
  if (item_index < 0 || item_index >= static_cast<int>(items.size())) return {};
  return items[item_index];
}

fs::path DeviceSession::TargetRoot() const {
  const USB_info* chosen = Chosen();
  // An unmounted chosen volume has an empty MountPoint, so it gives an empty path just as no
  // choice does.
  return chosen ? fs::path(chosen->MountPoint) : fs::path();
}

void DeviceSession::ClearDriveView() {
  fields = {};
  // The gauge goes back to maximum 100, position 0 and no text, which is the look with no volume
  // chosen.
  gauge = {100, 0, ""};
  drive_caption = kNoDriveItem;
  spazio_iso = SpaceColour::Default;
  DriveLetter.clear();
  TargetTotalSectors.clear();
  UsbTotalBytes = UsbUsedBytes = 0;
}

bool DeviceSession::ScanDrives(AppContext& ctx) {
  // Settings are read again on every scan, so a toggle in the USB menu takes effect at the next
  // search.
  ScanSettings settings = ScanSettings::Read(ctx.settings);
  std::string error;
  ScanInputs inputs = system_.Gather(error);
  // Discover runs only when gathering succeeded; a discovery error then joins the same error path.
  ScanOutcome outcome = error.empty() ? Discover(inputs, settings) : ScanOutcome{};
  if (error.empty()) error = outcome.error;
  if (!error.empty()) {
    ctx.log.WriteLog("Disk list not read: " + error);
    ctx.ui->Message(MessageKind::Error, kProgramTitle,
                    FormatRs(rslsblkfailed, "%s", {error}, "The list of disks could not be read: " + error));
    return false;
  }
  // Log lines are written before the notices, and a notice not marked show goes to the log only.
  for (const auto& line : outcome.log) ctx.log.WriteLog(line);
  for (const auto& notice : outcome.notices) {
    if (notice.show)
      ctx.ui->Message(notice.kind, notice.title, notice.text);
    else
      ctx.log.WriteLog(notice.text);
  }
  // Only a successful scan replaces UsbList and items; on failure the lists the caller emptied
  // stay empty.
  UsbList = std::move(outcome.offered);
  items = std::move(outcome.items);
  return true;
}

void DeviceSession::SearchSticks(AppContext& ctx) {
  // Everything chosen before is dropped, and the USB commands stay disabled until a volume is
  // found.
  ctx.ui->SetStatusLabel("");
  ctx.ui->SetProgress(1, 0, 0);
  ctx.ui->SetProgress(2, 0, 0);
  UsbList.clear();
  items.clear();
  item_index = -1;
  test_usb_enabled = false;
  usb_commands_enabled = false;
  for (const char* line : {"=========================================", "*****************************************",
                           "--------------------USB------------------", "*****************************************",
                           "=========================================", "Get win32 info"})
    ctx.log.WriteLog(line);

  // The result is not checked: a failed scan leaves UsbList empty and falls into the no-drive
  // branch below.
  ScanDrives(ctx);

  if (!UsbList.empty()) {
    if (iso_test_enabled) test_usb_enabled = true;
    usb_commands_enabled = true;
    item_index = 0;
    USBComboChange(ctx);
  } else {
    // The drop-down keeps one placeholder item, so index 0 stays valid.
    items = {kNoDriveItem};
    item_index = 0;
    ClearDriveView();
    if (load_inventory) load_inventory(nullptr);
    ctx.ui->SetStatus(kPanelState, rswarning.Text());
    ctx.ui->SetStatus(kPanelActivity, rsnoremovableconnected.Text());
    ctx.ui->Message(MessageKind::Warning, rswarning.Text(), rsnousbconnected.Text());
    ctx.ui->SetStatus(kPanelActivity, "");
  }
  // USBComboChange and RefreshDriveSpace set a caption starting with "Hard" for DriveType "3", so
  // choosing such a volume is warned about.
  if (drive_caption.rfind("Hard", 0) == 0) {
    ctx.ui->Message(MessageKind::Warning, kProgramTitle, rsharddiskselected.Text());
    ctx.ui->SetStatus(kPanelActivity, rsharddiskselected.Text());
  }
  ctx.ui->SetStatus(kPanelState, rsready.Text());
  usb_menu_enabled = true;
}

bool DeviceSession::EnsureMounted(AppContext& ctx, USB_info& info) {
  // With offer_mount off, nothing is asked and the volume stays unmounted.
  if (!offer_mount) return false;
  const std::string& device = info.Device;
  if (!ctx.ui->Question(kProgramTitle, FormatRs(rsmountask, "%s", {device},
                                                "The unit " + device + " is not mounted. Mount it now?"))) {
    // If the person declines, they are shown the command to mount the volume by hand instead.
    std::string command = MountCommand(device);
    ctx.ui->Message(MessageKind::Information, kProgramTitle,
                    FormatRs(rsnotmounted, "%s %s", {device, command},
                             "The unit " + device + " is not mounted. Mount it with: " + command));
    return false;
  }
  std::string name = fs::path(device).filename().string();
  // The mount target is /mnt/velmo- plus the node's file name; for example, /dev/sdb1 goes to
  // /mnt/velmo-sdb1.
  MountOutcome mounted = MountVolume(system_, device, "/mnt/velmo-" + name);
  ctx.log.WriteLog("Mount " + device + ": " + mounted.output);
  if (!mounted.ok) {
    ctx.ui->Message(MessageKind::Error, kProgramTitle,
                    FormatRs(rsmountfailed, "%s %s", {device, mounted.output},
                             "The unit " + device + " could not be mounted: " + mounted.output));
    return false;
  }
  // Letter and MountPoint both take the new mount point, and each size the mounted volume reports
  // replaces the one from discovery.
  info.MountPoint = mounted.mount_point;
  info.Letter = mounted.mount_point;
  VolumeNow now = ReadVolumeNow(system_, info);
  if (now.total) info.TotalSize = static_cast<double>(*now.total);
  if (now.free) info.FreeSpace = static_cast<double>(*now.free);
  // The drop-down text is rebuilt so that it shows the mount.
  if (item_index >= 0 && item_index < static_cast<int>(items.size())) items[item_index] = DriveItem(info);
  return true;
}

void DeviceSession::USBComboChange(AppContext& ctx) {
  std::string text = ComboText();
  // Nothing happens for the placeholder item or for an index outside UsbList.
  if (text == kNoDriveItem || text.empty()) return;
  if (item_index < 0 || item_index >= static_cast<int>(UsbList.size())) return;
  USB_info& info = UsbList[item_index];
  if (!system_.exists(info.Device)) {
    // The unit was pulled out after the search.
    ClearDriveView();
    // Unlike ClearDriveView alone, this leaves the caption empty rather than showing the
    // placeholder.
    drive_caption.clear();
    if (load_inventory) load_inventory(nullptr);
    ctx.ui->SetStatus(kPanelState, rswarning.Text());
    ctx.ui->SetStatus(kPanelActivity, rsnoremovableconnected.Text());
    ctx.ui->SetStatus(kPanelActivity, "");
    ctx.ui->SetStatus(kPanelState, rsready.Text());
    return;
  }
  ctx.log.WriteLog("Charge USB main");
  // A declined or failed mount does not stop the choice; the view then shows the unmounted
  // volume's known sizes.
  if (!info.Mounted()) EnsureMounted(ctx, info);
  // DriveLetter is set here, so Chosen returns this entry from now on.
  DriveLetter = info.Device;
  TargetTotalSectors = info.TotalSectors;

  fields.DeviceUSB_Edit = "hd" + info.DiskIndex;
  fields.SerialUSB_Edit = info.VolumeSerial;
  fields.SerialPNP_Edit = info.PnpSerial;
  fields.LabelUSB_Edit = info.VolumeLabel.empty() ? rsnolabel.Text() : info.VolumeLabel;
  fields.SpazioTotaleUsb_Edit = FormatSize(Round(info.TotalSize));
  fields.SpazioLiberoUsb_Edit = FormatSize(Round(info.FreeSpace));
  UsbTotalBytes = Round(info.TotalSize);
  UsbUsedBytes = Round(info.TotalSize - info.FreeSpace);
  // Under 1 MiB used, the gauge shows empty with total/1000 as its maximum and nothing is re-read;
  // for example, 16000000000 bytes gives maximum 16000000. Otherwise RefreshDriveSpace reads the
  // live values.
  if (UsbUsedBytes < 1048576) {
    gauge = {Round(static_cast<double>(UsbTotalBytes) / 1000), 0, "0/" + FormatSize(UsbTotalBytes)};
  } else {
    RefreshDriveSpace(ctx);
  }
  // DriveType "2" gets the USB caption and "3" the hard-disk caption; any other type keeps the
  // caption it had.
  if (info.DriveType == "2") drive_caption = "USB= " + info.Letter + " " + info.Model;
  if (info.DriveType == "3") drive_caption = "Hard Disk= " + info.Letter + " " + info.Model;

  ctx.log.WriteLog("Load Softwares from USB");
  if (load_inventory) load_inventory(&info);
  // The space needed is the personal files plus the selection: 3 GB needed against 2.5 GB free
  // turns the colour red, while equal sizes stay green.
  std::int64_t needed = (PersonalFilesSize ? PersonalFilesSize() : 0) + SelectedBytes;
  spazio_iso = static_cast<double>(needed) <= info.FreeSpace ? SpaceColour::Green : SpaceColour::Red;
  ctx.log.WriteLog("USB charged");
  ctx.log.WriteLog("-----------------------------------------");
}

void DeviceSession::RefreshDriveSpace(AppContext& ctx) {
  if (item_index < 0 || item_index >= static_cast<int>(UsbList.size())) return;
  USB_info& info = UsbList[item_index];
  DriveLetter = info.Device;
  VolumeNow now = ReadVolumeNow(system_, info);
  // Any value the live read lacks falls back to what discovery found, rounded to whole bytes.
  std::int64_t total = now.total.value_or(Round(info.TotalSize));
  std::int64_t free = now.free.value_or(Round(info.FreeSpace));
  std::string serial = now.serial.value_or("");
  // A stored serial of nine characters such as "ABCD-1234" loses its fifth character to make
  // eight; an eight-character serial shows as "ABCD - 1234", and any other length shows as it is.
  if (serial.empty() && info.VolumeSerial.size() == 9)
    serial = info.VolumeSerial.substr(0, 4) + info.VolumeSerial.substr(5);
  fields.SerialUSB_Edit = serial.size() == 8 ? serial.substr(0, 4) + " - " + serial.substr(4) : serial;
  fields.LabelUSB_Edit = now.label.value_or(info.VolumeLabel);
  fields.SpazioTotaleUsb_Edit = FormatSize(total);
  fields.SpazioLiberoUsb_Edit = FormatSize(free);
  UsbTotalBytes = total;
  UsbUsedBytes = total - free;
  // The live sizes are written back into UsbList, so a later USBComboChange sees them.
  info.TotalSize = static_cast<double>(total);
  info.FreeSpace = static_cast<double>(free);
  // Gauge units are thousands of bytes: 8000000000 total and 2000000000 used give maximum 8000000
  // and position 2000000.
  gauge = {Round(static_cast<double>(UsbTotalBytes) / 1000), Round(static_cast<double>(UsbUsedBytes) / 1000),
           FormatSize(UsbUsedBytes) + "/" + FormatSize(UsbTotalBytes)};
  // Unlike USBComboChange, this caption leaves out the model.
  if (info.DriveType == "2") drive_caption = "USB= " + info.Letter;
  if (info.DriveType == "3") drive_caption = "Hard Disk= " + info.Letter;
}

std::optional<int> DeviceSession::Rescan(AppContext& ctx, const std::string& keep, const std::string& unit_id) {
  std::string error;
  ScanInputs inputs = system_.Gather(error);
  ScanOutcome outcome = error.empty() ? Discover(inputs, ScanSettings::Read(ctx.settings)) : ScanOutcome{};
  // Any gather or discovery error drops the choice and leaves UsbList and items as they were.
  if (!error.empty() || !outcome.error.empty()) {
    DriveLetter.clear();
    return std::nullopt;
  }
  UsbList = std::move(outcome.offered);
  items = std::move(outcome.items);
  // Index 0 is set before the search, so a volume that is gone leaves the first item showing.
  item_index = 0;
  if (items.empty()) items = {kNoDriveItem};
  for (size_t i = 0; i < UsbList.size(); ++i) {
    // Node and unit id must both match, so a different stick now at the same node is not taken for
    // the chosen one.
    if (UsbList[i].Device == keep && UsbList[i].UnitId == unit_id) {
      item_index = static_cast<int>(i);
      DriveLetter = keep;
      return item_index;
    }
  }
  // Whatever sits at that node now is not what the person chose.
  DriveLetter.clear();
  return std::nullopt;
}

std::optional<int> DeviceSession::FindOffered(AppContext& ctx, const std::string& target) {
  std::string error;
  ScanInputs inputs = system_.Gather(error);
  // On a gather error nothing changes.
  if (!error.empty()) return std::nullopt;
  ScanOutcome outcome = Discover(inputs, ScanSettings::Read(ctx.settings));
  std::string wanted = Normalised(target);
  std::error_code ec;
  // /dev/disk/by-id/... and other links name the same node.
  fs::path resolved = fs::canonical(target, ec);
  for (size_t i = 0; i < outcome.offered.size(); ++i) {
    const USB_info& info = outcome.offered[i];
    // A volume matches by normalised mount point, by its node as written, or by the node a link
    // resolves to; the last test is skipped when canonical failed, for example for a path that
    // does not exist.
    bool same = (info.Mounted() && Normalised(info.MountPoint) == wanted) || info.Device == wanted ||
                (!ec && info.Device == resolved.string());
    if (!same) continue;
    // UsbList and items are replaced only on a match, so a miss leaves the current state as it
    // was.
    UsbList = std::move(outcome.offered);
    items = std::move(outcome.items);
    item_index = static_cast<int>(i);
    DriveLetter = UsbList[i].Device;
    return item_index;
  }
  return std::nullopt;
}

void DeviceSession::ToggleHideHardDisks(AppContext& ctx, Config& config) {
  // Each toggle writes the setting before the search, so that the search reads the new value.
  config.Toggle(ctx, &MenuMarks::MenuUSBHideHD);
  SearchSticks(ctx);
}

void DeviceSession::ToggleNtfsSupport(AppContext& ctx, Config& config) {
  config.Toggle(ctx, &MenuMarks::MenuUSBNTFS);
  SearchSticks(ctx);
}

void DeviceSession::ToggleBlacklist(AppContext& ctx, Config& config) {
  config.Toggle(ctx, &MenuMarks::MenuBLEn);
  SearchSticks(ctx);
}

void DeviceSession::EditBlacklist(AppContext& ctx, const std::function<void()>& show_dialog) {
  // The search runs also when the dialog failed.
  try {
    if (show_dialog) show_dialog();
  } catch (const std::exception& e) {
    ctx.log.WriteLog(std::string("Blacklist dialog failed: ") + e.what());
  }
  SearchSticks(ctx);
}

}  // namespace velmo
