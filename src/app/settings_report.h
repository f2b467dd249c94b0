#pragma once
// The settings report of the "read settings" side button (ShowSettingsReport): the report
// pane is cleared and, when the settings file exists, gets the stored settings with the
// sizes of the current selection. The proxy password is never part of it.

#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

struct AppContext;

// Byte totals of the current selection, per catalogue tab, and of the personal files
// and folders of the user menus; the window (or whoever owns the selection) fills them.
struct SelectedSizes {
  std::int64_t av = 0;   // Antivirus
  std::int64_t ut = 0;   // Utility
  std::int64_t lnx = 0;  // Linux
  std::int64_t win = 0;  // Windows
  std::int64_t ext = 0;  // Extra
  std::int64_t sof = 0;  // Useful software
  bool extra_tab_in_use = false;
  std::int64_t personal_files = 0;  // PersonalFilesSize
};

// The report's lines; empty when there is no settings file. `menu_efi` is the check
// mark of "Use menu EFI", which picks the base size.
std::vector<std::string> SettingsReport(const AppContext& ctx, bool menu_efi, const SelectedSizes& sizes);

// ShowSettingsReport: clears the report pane and appends the lines.
void ShowSettingsReport(AppContext& ctx, bool menu_efi, const SelectedSizes& sizes);

}  // namespace velmo
