#pragma once
// "Update menu" (MenuUSBUpdateMenuClick): writes the menus of a stick again from its
// inventory, without installing anything. The caller sets BuildMode to "USB".

#include <functional>
#include <string>

#include "menus/menu_build.h"

namespace velmo {

struct UpdateMenuRequest {
  bool efi_menu = false;    // the item "Use menu EFI" is enabled and checked
  std::string file_system;  // of the chosen volume ("FAT32", "NTFS", ...)
  // Puts efi/boot/grub.cod from the tools archive onto the stick; may be empty.
  std::function<void()> extract_template;
};

// `build.output` and `build.root` are the stick's root. False when the stick has no
// inventory (the person was told) or a menu file could not be written.
bool UpdateMenus(const MenuBuild& build, const UpdateMenuRequest& request);

}  // namespace velmo
