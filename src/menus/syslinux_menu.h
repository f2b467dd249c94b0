#pragma once
// The BIOS menus of a build, for syslinux (USB) or isolinux (ISO) with vesamenu.c32:
// the main menu O + "syslinux.cfg" / "isolinux.cfg", the tools menu O + "VELMO/tools.cfg"
// and one category menu O + "VELMO/<category>.cfg" per category that has entries.
//
// Entries: an ISO build lists build.main_list; a USB build lists what the stick's
// inventory root + "VELMO/software.xml" records, looked up in build.catalogues.
// The user's items and chained menus of build.extra_ini are merged in. The category
// switches of a USB build pass through the scratch file CFG/VociMenu.ini.
//
// Each writer returns false when its file could not be written (status panel 1 then
// shows "File handling error occurred. Details: %s/%s"); the build goes on.

#include <string>

#include "menus/menu_build.h"

namespace velmo {

inline constexpr const char* kVociMenuFile = "VociMenu.ini";

// The main menu, then tools.cfg and the category menus.
bool BuildSyslinuxMenu(const MenuBuild& build);
// One category menu: category "Antivirus", "Utility", "Linux", "Windows" or "Extra" and
// its catalogue file ("QIX_AVR.xml" ...).
bool BuildCategoryMenu(const MenuBuild& build, const std::string& category, const std::string& catalogue_file);

// "Update menu" variants: USB only, from the inventory.
bool UpdateSyslinuxMenu(const MenuBuild& build);
bool UpdateCategoryMenu(const MenuBuild& build, const std::string& category, const std::string& catalogue_file);

// The file name of the main menu for a build mode.
inline const char* MainMenuName(bool iso) { return iso ? "isolinux.cfg" : "syslinux.cfg"; }

}  // namespace velmo
