#pragma once
// Resource strings of the boot menus: the menu writers, the UEFI loader choice, the
// menu converters and the Extra menu with its item dialog. "Confirmation choice" and its
// question are shared with the catalogue (catalogue/selection_strings.h), "File %s not
// found" with the shell (app/app_strings.h), "Choose %s folder" and "Save" with the
// settings (app/settings_strings.h), "Remove %s", its question, "Exit" and "Insert the name"
// with the user entry dialogs (catalogue/user_entry_strings.h).

#include "app/app_strings.h"
#include "app/resource_string.h"
#include "app/settings_strings.h"
#include "catalogue/selection_strings.h"
#include "catalogue/user_entry_strings.h"

namespace velmo {

// BIOS menus
VELMO_RS(rsbuildingmenu, "...Building menu... ");
VELMO_RS(rsmenubuilt, "...menu syslinux built...");
VELMO_RS(rsfileerror, "File handling error occurred. Details: %s/%s");
VELMO_RS(rsupdmenustart, "Start update menu syslinux");
VELMO_RS(rsfinish, "Finish");

// UEFI menus and loader
VELMO_RS(rsbuildingefimenu, "...Building EFI menu... ");
VELMO_RS(rsmenuefibuilt, "...EFI menu built...");
VELMO_RS(rsbuildingefispecmenu, "...Building EFI %s menu... ");
VELMO_RS(rsupdmenustartefi, "Start update menu EFI");
VELMO_RS(rsupdmenuendefi, "End update menu EFI");
VELMO_RS(rsalldone, "All done!");

// Converters
VELMO_RS(rsmenueurnf, "MenuEuristico: %s not found");

// Extra menu
VELMO_RS(rsremovefolderhint, "Click to remove folder %s");
VELMO_RS(rsremoveitemmenuhint, "Click to remove item %s");
VELMO_RS(rsremovefilehint, "Click to remove file %s");
VELMO_RS(rsloadmenuisolinux, "Load menu isolinux");
VELMO_RS(rsloadmenugrub4dos, "Load menu GRUB4DOS");
VELMO_RS(rsaddfolder, "Add folder");
VELMO_RS(rsaddfolder2, "Do you want add a customized folder?");
VELMO_RS(rsresetmenu, "Extra menu removed");
VELMO_RS(rschoosefile, "Choose %s file");
VELMO_RS(rsresetfiles, "Extra personal files/folders removed");

// ExtraItemDialog
VELMO_RS(rsinsertkernel, "Insert the path of kernel");
VELMO_RS(rsinsertappend, "Insert append");

}  // namespace velmo
