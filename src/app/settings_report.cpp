/*
 * Builds the settings report as text lines from the settings file and the caller's byte totals,
 * and ShowSettingsReport puts those lines into the report pane. Each value is read with its own
 * key and default, so a key missing from the file is shown with that default. Flags show as the
 * translated yes or no, and other values show as stored. Each section has a title and a dash line
 * and is set off by an empty line.
 */
#include "app/settings_report.h"

#include "app/app_strings.h"
#include "app/config.h"
#include "app/context.h"
#include "app/format.h"

namespace velmo {

std::vector<std::string> SettingsReport(const AppContext& ctx, bool menu_efi, const SelectedSizes& sizes) {
  const Settings& ini = ctx.settings;
  // Without a settings file the report is empty, and ShowSettingsReport leaves the pane cleared.
  if (!ini.Exists()) return {};
  const std::string program = ctx.program_folder.string();
  auto yes_no = [&](const char* section, const char* key, bool fallback) {
    return ini.ReadBool(section, key, fallback) ? rsyes.Text() : rsno.Text();
  };
  auto timeout = [&](const char* section, const char* use_key, const char* key) {
    // A disabled timeout shows as "no" instead of a number; an enabled one with no stored value
    // shows 400.
    if (!ini.ReadBool(section, use_key, true)) return rsno.Text();
    return std::to_string(ini.ReadInt(section, key, 400));
  };

  std::vector<std::string> out = {"", "Settings", "--------"};
  // The VELMO tools total is the base size for the chosen menu kind plus the personal files. For
  // example, a base of 30 MB with 2 MB of personal files is shown as FormatSize of 32 MB.
  out.push_back("TOT VELMO tools ---> " + FormatSize(BaseSize(menu_efi) + sizes.personal_files));
  out.push_back("TOT ANTIVIRUS --> " + FormatSize(sizes.av));
  out.push_back("TOT UTILITY --> " + FormatSize(sizes.ut));
  out.push_back("TOT LINUX --> " + FormatSize(sizes.lnx));
  out.push_back("TOT WINDOWS --> " + FormatSize(sizes.win));
  // The Extra and Useful software totals appear only when that tab is in use.
  if (sizes.extra_tab_in_use) {
    out.push_back("TOT EXTRA --> " + FormatSize(sizes.ext));
    out.push_back("TOT USEFUL SOFTWARE --> " + FormatSize(sizes.sof));
  }

  out.push_back("");
  out.push_back("Path lists: " + ini.ReadString("File", "ListFolder", program));
  out.push_back("Path ISO: " + ini.ReadString("Settings", "ISO_directory", (ctx.program_folder / "ISO").string()));
  out.push_back("Language: " + ini.ReadString("Settings", "language", "en"));

  out.insert(out.end(), {"", "ISO Settings", "------------"});
  out.push_back("Timeout ISO: " + timeout("ISO", "TimeoutUseISO", "TimeoutISO"));
  out.push_back("Shutdown ISO: " + yes_no("ISO", "Shutdown", false));
  out.push_back("Path ISO VELMO: " + ini.ReadString("ISO", "ISO_VELMO", program));

  out.insert(out.end(), {"", "USB Settings", "------------"});
  out.push_back("Timeout USB: " + timeout("USB", "TimeoutUseUSB", "TimeoutUSB"));
  out.push_back("Shutdown USB: " + yes_no("USB", "Shutdown", false));
  out.push_back("Hide Hard Disks: " + yes_no("USB", "HideHD", false));
  out.push_back("Enable NTFS FileSystem: " + yes_no("USB", "NTFS", false));
  out.push_back("Enable BlackListed Unit: " + yes_no("USB", "BlackList", false));
  std::string units = ini.ReadString("USB", "BLUnit");
  // The unit list is shown only when the blacklist is on and the list is not empty; the virtual
  // disk position below follows the same rule.
  if (ini.ReadBool("USB", "BlackList", false) && !units.empty()) out.push_back("BlackListed Unit: " + units);
  out.push_back("Enable direct extraction: " + yes_no("USB", "directEx", true));
  out.push_back("Rewrite ISO (if present): " + yes_no("USB", "RWiso", true));
  out.push_back("Temp folder: " + ini.ReadString("USB", "TempFolder", ctx.layout.scratch.string()));
  out.push_back("Use quillon: " + yes_no("USB", "Quillon", false));
  out.push_back("Use old grub: " + yes_no("USB", "old_grub", false));

  out.insert(out.end(), {"", "Download", "--------"});
  out.push_back("Number of Simultaneous downloads: " + std::to_string(ini.ReadInt("Download", "numDL", 3)));
  out.push_back("Show 'Add download' message box: " + yes_no("Download", "msgBox", false));
  out.push_back("Proxy enable: " + yes_no("Download", "proxy", false));

  out.insert(out.end(), {"", "Font", "----"});
  // Find tells a missing key apart from a stored one, so an absent font size reads "default"
  // rather than an empty value.
  auto size = ini.Find("Settings", "textsize");
  out.push_back("Font size: " + (size ? *size : std::string("default")));

  out.insert(out.end(), {"", "QEmu", "----"});
  out.push_back("Use QEmu x64: " + yes_no("Qemu", "64bit", false));
  out.push_back("Enable F12 in menu: " + yes_no("Qemu", "F12menu", false));
  out.push_back("Qemu memory RAM: " + std::to_string(ini.ReadInt("Qemu", "memoryRAM", 512)));
  out.push_back("Qemu VGA: " + ini.ReadString("Qemu", "VGA", "cirrus"));
  out.push_back("Enable Virtual HD: " + yes_no("Qemu", "EnableVHD", false));
  std::string vhd = ini.ReadString("Qemu", "PositionVirtualHD");
  if (ini.ReadBool("Qemu", "EnableVHD", false) && !vhd.empty()) out.push_back("Position of Virtual HD: " + vhd);
  out.push_back("Use Virtual HD: " + yes_no("Qemu", "UseVHDhda", false));
  return out;
}

void ShowSettingsReport(AppContext& ctx, bool menu_efi, const SelectedSizes& sizes) {
  ctx.ui->ClearReport();
  for (const auto& line : SettingsReport(ctx, menu_efi, sizes)) ctx.ui->AddReport(line);
}

}  // namespace velmo
