/*
 * Rewrites a stick's Syslinux menu from its inventory. When asked, and unless the volume is NTFS,
 * it also rewrites the EFI menu and then applies the Secure Boot guards again if the signed
 * chain's grub.cfg is on the stick. Whatever the outcome, it ends by showing the finish text in
 * the activity panel.
 */
#include "menus/update_menu.h"

#include "app/context.h"
#include "menus/efi_menu.h"
#include "menus/menu_strings.h"
#include "menus/menu_text.h"
#include "menus/secure_boot_menu.h"
#include "menus/syslinux_menu.h"
#include "menus/target_inventory.h"

namespace velmo {

bool UpdateMenus(const MenuBuild& build, const UpdateMenuRequest& request) {
  AppContext& ctx = *build.ctx;
  // Every call below gets this copy in "USB" mode; the caller's build is left as it was.
  MenuBuild usb = build;
  usb.build_mode = "USB";
  bool done = false;
  if (HasInventory(usb.root)) {
    ctx.log.WriteLog("start update menu");
    done = UpdateSyslinuxMenu(usb);
    // The file system is lowered first, so "NTFS", "Ntfs" and "ntfs" all skip the EFI menu.
    if (request.efi_menu && menus::LowerAscii(request.file_system) != "ntfs") {
      // UpdateEfiMenu is called before `done` is read, so it runs even when the Syslinux update
      // failed. A failure in either makes the result false.
      done = UpdateEfiMenu(usb, request.extract_template) && done;
      // A stick that carries the signed chain keeps the Secure Boot guards of its menus.
      if (menus::FileExistsUnder(usb.output, "efi/debian/grub.cfg") ||
          (!usb.root.empty() && menus::FileExistsUnder(usb.root, "efi/debian/grub.cfg")))
        GuardSecureBootMenus(ctx, usb.output);
    }
  } else {
    ctx.log.WriteLog("File list to update software not found");
    ctx.ui->Message(MessageKind::Information, kProgramTitle,
                    FormatRs(rsfilespnotfound, "%s", {"software.xml"}, "File software.xml not found", &ctx.log));
  }
  ctx.ui->SetStatus(kPanelActivity, rsfinish.Text());
  return done;
}

}  // namespace velmo
