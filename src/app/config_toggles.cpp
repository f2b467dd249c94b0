/*
 * Maps each checkable menu item to a section and key of the settings file, then flips, stores and
 * reports those marks. ToggleItems is the one table both lookups walk: FindToggleItem by menu
 * name, Config::Toggle by member pointer into MenuMarks. Toggle writes the file before changing
 * the in-memory mark and returns side effects through ToggleResult; the proxy, wait-time and reset
 * commands handle marks outside the table.
 */
#include <filesystem>

#include "app/config.h"
#include "app/context.h"
#include "app/proxy_secret.h"
#include "app/settings_strings.h"

namespace velmo {

namespace fs = std::filesystem;

const std::vector<ToggleItem>& ToggleItems() {
  static const std::vector<ToggleItem> items = {
      {"MenuISOTimeUse", &MenuMarks::MenuISOTimeUse, "ISO", "TimeoutUseISO"},
      {"MenuISOShutd", &MenuMarks::MenuISOShutd, "ISO", "Shutdown"},
      {"MenuUSBTimeUse", &MenuMarks::MenuUSBTimeUse, "USB", "TimeoutUseUSB"},
      {"MenuUSBShutd", &MenuMarks::MenuUSBShutd, "USB", "Shutdown"},
      {"MenuUSBuseoldgrub", &MenuMarks::MenuUSBuseoldgrub, "USB", "old_grub"},
      {"MenuUSBPersistenceOn", &MenuMarks::MenuUSBPersistenceOn, "USB", "Persistence"},
      {"MenuUSBHideHD", &MenuMarks::MenuUSBHideHD, "USB", "HideHD"},
      {"MenuBLEn", &MenuMarks::MenuBLEn, "USB", "BlackList"},
      {"MenuUSBRWiso", &MenuMarks::MenuUSBRWiso, "USB", "RWiso"},
      {"MenuUSBNTFS", &MenuMarks::MenuUSBNTFS, "USB", "NTFS"},
      {"MenuUSBEstDir", &MenuMarks::MenuUSBEstDir, "USB", "directEx"},
      {"MenuUSBDisabQuillon", &MenuMarks::MenuUSBDisabQuillon, "USB", "DisableQuillon"},
      {"MenuUSBEFI", &MenuMarks::MenuUSBEFI, "USB", "MenuEFI"},
      {"MenuUsbEfiSB", &MenuMarks::MenuUsbEfiSB, "USB", "EfiSecureBoot"},
      {"MenuDownMsgBox", &MenuMarks::MenuDownMsgBox, "Download", "msgBox"},
      {"MenuDownRepo", &MenuMarks::MenuDownRepo, "Download", "repo"},
      {"MenuQEMU64bit", &MenuMarks::MenuQEMU64bit, "Qemu", "64bit"},
      {"MenuQEMUF12", &MenuMarks::MenuQEMUF12, "Qemu", "F12menu"},
      {"MenuQEMUKVM", &MenuMarks::MenuQEMUKVM, "Qemu", "KVM"},
      {"MenuQEMUEnVHD", &MenuMarks::MenuQEMUEnVHD, "Qemu", "EnableVHD"},
      {"MenuQEMUUseVHD", &MenuMarks::MenuQEMUUseVHD, "Qemu", "UseVHDhda"},
  };
  return items;
}

const ToggleItem* FindToggleItem(std::string_view name) {
  for (const auto& item : ToggleItems())
    if (name == item.name) return &item;
  return nullptr;
}

ToggleResult Config::Toggle(AppContext& ctx, MarkOf item) {
  const ToggleItem* entry = nullptr;
  for (const auto& candidate : ToggleItems())
    if (candidate.mark == item) entry = &candidate;
  // An item outside the table keeps its current mark and nothing is written.
  if (!entry) return {marks.*item, false};

  ToggleResult result;
  bool value = !(marks.*item);
  // The new value comes from flipping direct_extraction rather than the mark, so the mark always
  // ends up equal to that flag.
  if (item == &MenuMarks::MenuUSBEstDir) {
    direct_extraction = !direct_extraction;
    value = direct_extraction;
  }
  ctx.settings.WriteBool(entry->section, entry->key, value);
  marks.*item = value;
  result.checked = value;

  // The drive search is requested on both switching on and switching off, while the warning
  // appears only when switching on.
  if (item == &MenuMarks::MenuUSBNTFS) {
    if (value) ctx.ui->Message(MessageKind::Warning, kProgramTitle, rsntfsnouefi.Text());
    result.search_drives = true;
  } else if (item == &MenuMarks::MenuQEMUEnVHD) {
    use_vhd_enabled = value;
    // Switching the VHD option off also unchecks the item that depends on it, both in memory and
    // in the file.
    if (!value) {
      marks.MenuQEMUUseVHD = false;
      ctx.settings.WriteBool("Qemu", "UseVHDhda", false);
    }
  }
  return result;
}

void Config::ToggleProxy(AppContext& ctx, const std::function<void()>& open_proxy_dialog) {
  if (marks.MenuDownProxyEn) {
    ctx.settings.WriteBool("Download", "proxy", false);
    marks.MenuDownProxyEn = false;
    return;
  }
  // With no user name stored, the dialog gets a chance to supply one. The name is then read again,
  // and the proxy is enabled only when a name now exists.
  if (ctx.settings.ReadString("Download", "proxy_user").empty() && open_proxy_dialog) open_proxy_dialog();
  if (!ctx.settings.ReadString("Download", "proxy_user").empty()) {
    ctx.settings.WriteBool("Download", "proxy", true);
    marks.MenuDownProxyEn = true;
  }
}

void Config::ChooseWaitTime(AppContext& ctx, int tenths) {
  MarkOf item = tenths == 20    ? &MenuMarks::MenuDown20
                : tenths == 50  ? &MenuMarks::MenuDown50
                : tenths == 100 ? &MenuMarks::MenuDown100
                                : nullptr;
  // Only 20, 50 and 100 map to a radio item; any other value, or an item already checked, returns
  // without writing.
  if (!item || marks.*item) return;
  ctx.settings.WriteInt("Download", "wait_new", tenths);
  marks.MenuDown20 = marks.MenuDown50 = marks.MenuDown100 = false;
  marks.*item = true;
}

std::int64_t Config::ResetSettings(AppContext& ctx, std::int64_t personal_files_size, LoadConfigFacts facts) {
  std::error_code ec;
  // Removal errors, including a file that is already absent, are swallowed through ec.
  fs::remove(ctx.settings.file(), ec);
  // The password goes with the user name it belongs to.
  DeleteProxyPassword(ctx);
  LoadConfig(ctx, facts);
  fs::remove(ctx.cfg() / "charger.xml", ec);
  ctx.ui->SetStatus(kPanelActivity, rsresetset.Text());
  return BaseSize(marks.MenuUSBEFI) + personal_files_size;
}

}  // namespace velmo
