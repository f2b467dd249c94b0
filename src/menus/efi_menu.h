#pragma once
// The UEFI menus of a build, for GRUB2 (also read by rEFInd and Clover through it): the
// main menu O + "boot/grub/grub.cfg", one category menu O + "boot/grub/<category>.cfg"
// per category with UEFI entries, and the sub-menus that CreaMenuGRUB2 rules ask for.
//
// The UEFI data of an entry are its rules:
//   PathMenuEFI   one field: a GRUB2 file the installed image brings ("/boot/grub/x.cfg");
//                 several: title | body line | body line ...
//   CreaMenuGRUB2 sub-menu file | title | body line ...  (one menuentry per rule)
// "DirEstrazione" in paths and body lines stands for the entry's extraction folder and
// "name_software" in titles for its name.
//
// Each writer returns false when its file could not be written (status panel 1 then
// shows "File handling error occurred. Details: %s/%s"); the build goes on.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "menus/menu_build.h"

namespace velmo {

// The five entry lists (Antivirus, Utility, Linux, Windows, Extra): from MainList in an
// ISO build, from the stick's inventory in a USB build (the catalogue entry of each
// record, its rule list replaced by the recorded UEFI rules).
std::array<SoftwareList, 5> EfiEntryLists(const MenuBuild& build);

// grub.cfg and the category menus. Consumes O + "efi/boot/grub.cod" when present.
bool BuildEfiMenu(const MenuBuild& build);
// One category menu: `category_file` is "boot\grub\linux.cfg" and the like.
bool BuildEfiCategoryMenu(const MenuBuild& build, const std::string& category_file, const SoftwareList& entries);
// A generated sub-menu: `sub_menu` is the first field of the entry's first CreaMenuGRUB2
// rule (a path under O); every CreaMenuGRUB2 rule of `rules` becomes one entry.
bool BuildEfiSubMenu(const MenuBuild& build, const std::string& sub_menu, const std::string& category_file,
                     const std::string& extraction, const std::string& entry_name, const std::vector<Rule>& rules);

// "Update menu" variants (USB, from the inventory, recorded texts used as they are).
// `extract_template` puts efi/boot/grub.cod from the tools archive onto the stick first
// (7-Zip "e" of VELMO_1 into root + "efi/boot"); it may be empty.
bool UpdateEfiMenu(const MenuBuild& build, const std::function<void()>& extract_template);
bool UpdateEfiCategoryMenu(const MenuBuild& build, const std::string& category_file, const SoftwareList& entries);
bool UpdateEfiSubMenu(const MenuBuild& build, const std::string& sub_menu, const std::string& category_file,
                      const std::string& entry_name, const std::vector<Rule>& rules);

}  // namespace velmo
