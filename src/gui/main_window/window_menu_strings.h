/*
 * Declares the display texts of the main window's menu bar, each bound to an identifier through
 * VELMO_RS. The menu titles come first, then one block per menu with the texts of its items and
 * sub-items. The identifiers are used as they stand, and some of them do not match their text. The
 * texts are English, and the grouping here is the only order they have.
 */
#pragma once
// Resource strings of the main window's menu bar: menus and items.

#include "app/resource_string.h"

namespace velmo {

// Top-level titles, one per menu, followed by two titles for sub-menus: UEFI and font size.
VELMO_RS(rsmenufile, "File");
VELMO_RS(rsmenuusb, "USB");
VELMO_RS(rsmenuiso, "ISO");
VELMO_RS(rsmenudown, "Download");
VELMO_RS(rsmenuextra, "Extra");
VELMO_RS(rsmenuqemu, "QEMU");
VELMO_RS(rsmenulingua, "Language");
VELMO_RS(rsmenuhelp, "Help");
VELMO_RS(rsmenuuefi, "UEFI");
VELMO_RS(rsmenufont, "Font size");

// File
VELMO_RS(rsmenurefresh, "Refresh");
VELMO_RS(rsmenuselectall, "Select all ISOs availables");
VELMO_RS(rsmenudeselect, "Deselect all");
VELMO_RS(rsmenusavelist, "Save selected images list");
VELMO_RS(rsmenuloadlist, "Load selected images saved");
VELMO_RS(rsmenuchooseiso, "Choose ISO Folder");
VELMO_RS(rsmenuopeniso, "Open ISO Folder");
VELMO_RS(rsmenuintegrity, "Check ISO integrity");
VELMO_RS(rsmenucheckhash, "Show MD5 and SHA1 of an ISO");
VELMO_RS(rsmenuhashtext, "Compare MD5 and SHA1 with typed values");
VELMO_RS(rsmenuhashfile, "Compare two ISOs");
VELMO_RS(rsmenucheckfunct, "Check elementary actions");
VELMO_RS(rsmenudeletetemp, "Delete temporary files");
VELMO_RS(rsmenudeleteoldim, "Delete old images");
VELMO_RS(rsmenudeletelog, "Delete old logs");
VELMO_RS(rsmenusavereport, "Save report");
VELMO_RS(rsmenucleanreport, "Clean report");
VELMO_RS(rsmenureset, "Reset settings");
VELMO_RS(rsmenufont25, "Show font at 25%");
VELMO_RS(rsmenufont50, "Show font at 50%");
VELMO_RS(rsmenufontinc, "Increase Font");
VELMO_RS(rsmenufontdec, "Decrease Font");
VELMO_RS(rsmenufontreset, "Reset");
VELMO_RS(rsmenuexit, "Exit");

// USB
VELMO_RS(rsmenuusbcrea, "Create USB");
VELMO_RS(rsmenuusbsearch, "Search USB");
VELMO_RS(rsmenuusbformat, "Format USB");
VELMO_RS(rsmenuusbupdatemenu, "Update menu");
VELMO_RS(rsmenuusbfixquillon, "Fix old quillon");
VELMO_RS(rsmenuusbfixbootsect, "Fix bootsect corrupted");
VELMO_RS(rsmenutimeuse, "Enable boot timeout");
VELMO_RS(rsmenusettimeout, "Set boot timeout");
VELMO_RS(rsmenushutdown, "Enable auto shutdown");
VELMO_RS(rsmenuhidehd, "Hide HardDisks");
VELMO_RS(rsmenuntfs, "Enable NTFS Support");
VELMO_RS(rsmenublen, "Enable remove blacklist");
VELMO_RS(rsmenubllist, "Black List Unit USB");
VELMO_RS(rsmenuestdir, "Direct Extraction");
VELMO_RS(rsmenurwiso, "Rewrite ISO");
VELMO_RS(rsmenupersistence, "Active persistence");
VELMO_RS(rsmenuformatpers, "Format persistence file");
VELMO_RS(rsmenudisabquillon, "Disable quillon");
VELMO_RS(rsmenuoldgrub, "Use old GRUB 0.4.4");
VELMO_RS(rsmenuchangetemp, "Change temporary folder");
// The three texts after this one name the UEFI boot managers that can be chosen.
VELMO_RS(rsmenuusbefi, "Use menu EFI");
VELMO_RS(rsmenuuefigrub, "GRUB 2");
VELMO_RS(rsmenuuefirefind, "rEFInd");
VELMO_RS(rsmenuuefclover, "Clover");
VELMO_RS(rsmenuefisb, "Enable Signed for Secure Boot");
VELMO_RS(rsmenuefiscanfor, "Customized Scanfor");

// ISO
VELMO_RS(rsmenuisocrea, "Create ISO");
VELMO_RS(rsmenutestiso, "Test ISO");
VELMO_RS(rsmenuburniso, "Burn ISO");
VELMO_RS(rsmenuerase, "Erase");
VELMO_RS(rsmenusearchburn, "Search Burner");
VELMO_RS(rsmenumediainfo, "Check media info");

// Download
VELMO_RS(rsmenudownfolder, "Select ISO folder");
VELMO_RS(rsmenudownmsgbox, "Enable adding message box");
VELMO_RS(rsmenudown20, "2 seconds");
VELMO_RS(rsmenudown50, "5 seconds");
VELMO_RS(rsmenudown100, "10 seconds");
VELMO_RS(rsmenudownsavelist, "Save download list");
VELMO_RS(rsmenudownloadlist, "Load download list");
VELMO_RS(rsmenuverifylink, "Verify all link");
VELMO_RS(rsmenuproxyen, "Enable Proxy");
VELMO_RS(rsmenuproxyparam, "Set proxy parameters");
VELMO_RS(rsmenudownrepo, "Use wget from repository");

// Extra
VELMO_RS(rsmenuextraadd, "Add Extra ISO");
VELMO_RS(rsmenuloadmenucfg, "Load menu isolinux (.cfg)");
VELMO_RS(rsmenuloadmenulst, "Load menu GRUB4DOS (.lst)");
VELMO_RS(rsmenuresetmenu, "Reset Extra menu");
VELMO_RS(rsmenuadditemmenu, "Add item to menu");
VELMO_RS(rsmenuaddfolder, "Add personal folder");
VELMO_RS(rsmenuaddfile, "Add personal file");
VELMO_RS(rsmenuresetfile, "Reset personal files/folders");
VELMO_RS(rsmenupersonalfolders, "Personal folders");
VELMO_RS(rsmenuitemextra, "Item extra menu");
VELMO_RS(rsmenupersonalfiles, "Personal files");

// QEMU
VELMO_RS(rsmenutestusb, "Test USB");
VELMO_RS(rsmenuqemu64, "Use the 64 bit version");
VELMO_RS(rsmenuqemuf12, "Use the menu(F12) at boot of QEMU");
VELMO_RS(rsmenuqemukvm, "Enable KVM");
VELMO_RS(rsmenusetram, "Set memory RAM");
VELMO_RS(rsmenusetvga, "Set VGA");
VELMO_RS(rsmenusetvhd, "Set Virtual HD");
VELMO_RS(rsmenubuildvhd, "Build Virtual HD");
VELMO_RS(rsmenuenvhd, "Enable Virtual HD");
VELMO_RS(rsmenuusevhd, "Use Virtual HD as hda");

// Help
VELMO_RS(rsmenufaq, "FAQ - Guide");
VELMO_RS(rsmenuhowto, "How-To Guide");
VELMO_RS(rsmenumail, "Contact us");
VELMO_RS(rsmenuupdate, "Check for update");
VELMO_RS(rsmenuforceupdate, "Force Qix Updates");
VELMO_RS(rsmenuinfo, "Information");

}  // namespace velmo
