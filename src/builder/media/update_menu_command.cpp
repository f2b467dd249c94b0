// "Update menu" on a stick: the menu writers' update variants run on the stick's root
// (for an image, its scratch root, then committed into the image).

#include "app/ascii_text.h"
#include "app/context.h"
#include "builder/build_strings.h"
#include "builder/media/build_commands.h"
#include "builder/media/menu_setup.h"
#include "builder/stick/inventory.h"
#include "builder/stick/target_volume.h"
#include "menus/menu_build.h"
#include "menus/menu_text.h"
#include "menus/update_menu.h"

namespace velmo {

bool UpdateMenuCommand(AppContext& ctx, const BuildSetup& setup, bool efi_menu, WindowLock& lock) {
  lock.build_mode = "USB";
  if (!setup.volume) {
    ctx.ui->Message(MessageKind::Information, "Info", rsnousb.Text());
    return false;
  }
  TargetVolume& volume = *setup.volume;
  if (!volume.LockForWriting()) {
    ctx.ui->Message(MessageKind::Error, kProgramTitle, volume.error());
    return false;
  }
  // The menus are written from the inventory: from its copy when the file is damaged,
  // and not at all when both are.
  if (RepairInventory(volume.Root()) == InventoryCheck::Damaged) {
    ctx.ui->Message(MessageKind::Error, kProgramTitle, rsinventorylost.Text());
    return false;
  }
  // A category that lost its last entry gets no menu file this time: its old one, which
  // would still list the removed images, goes first.
  for (const auto& category : MenuCategories()) {
    std::vector<std::string> files = {"VELMO/" + menus::LowerFirst(category.name) + ".cfg"};
    if (efi_menu) files.push_back("boot/grub/" + LowerAscii(category.name) + ".cfg");
    for (const auto& file : files)
      if (volume.Type(file) == EntryType::File) volume.RemoveFile(file);
  }
  MenuBuild build = MenuBuildFor(ctx, setup, "USB", volume.Root(), volume.Root());
  UpdateMenuRequest request;
  request.efi_menu = efi_menu;
  request.file_system = volume.Facts().file_system;
  bool ok = UpdateMenus(build, request);
  if (ok && !volume.Commit()) {
    ctx.log.WriteCriticalLog("Menus not written to " + volume.Name() + ": " + volume.error());
    ok = false;
  }
  return ok;
}

}  // namespace velmo
