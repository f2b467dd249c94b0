/*
 * Declares, through VELMO_RS, the identifier and English text of each resource string used by the
 * dialogs where the person adds, edits and deletes their own entries; the strings are grouped by
 * the dialog that shows them.
 */
#pragma once
// Resource strings of the person's own entries: the Extra, Windows copy and Useful
// software dialogs and their "Delete". "Remove %s", its question, "Exit" and "Insert the
// name" are shared with the Extra menu's item dialog (menus/menu_strings.h).

#include "app/resource_string.h"

namespace velmo {

// Both texts take one string argument in place of %s.
VELMO_RS(rsremoveex, "Remove %s");
VELMO_RS(rsremoveexa, "Do you want to delete %s?");
VELMO_RS(rsexit, "Exit");
VELMO_RS(rsinsertname, "Insert the name");
VELMO_RS(rsinsertnameiso, "Insert the ISO name");
VELMO_RS(rsfalsenameiso, "False name ISO format");
VELMO_RS(rschooseder, "Choose a derivate");
VELMO_RS(rschoosetype, "Choose a type");
VELMO_RS(rsnameass, "Name already assigned");
VELMO_RS(rsnameisoass, "Name ISO already assigned");
VELMO_RS(rsmodify, "Modify");
VELMO_RS(rschoose, "Choose");
VELMO_RS(rsinsertnamesoft, "Insert the software name");
VELMO_RS(rsselectwin, "Select a Windows");
VELMO_RS(rswinnoadd, "This Windows don't support add button");
VELMO_RS(rsdisabled, "Disabled");
// Takes one string argument in place of %s, as does rsentrynotwritten with the file name.
VELMO_RS(rstypeass, "Name already assigned in %s");
VELMO_RS(rsentrynotwritten, "File %s could not be written");
// The three adjacent literals are joined by the compiler into one string.
VELMO_RS(rsgrub4dosmode,
         "GRUB4DOS (grub.exe) is not part of this program: an entry with this boot mode will not boot from media made "
         "here, and a build reports it as failed");

// ExtraEntryDialog
VELMO_RS(rsextracaption, "Extra - Popular Linux derived ISOs ... and more");
// The asterisks in these labels point to the footnotes rsextrafoot1 to rsextrafoot3 at the end of
// this group: one asterisk marks a required field, two mark the menu type's Enable, three mark the
// help text.
VELMO_RS(rsextraname, "Name that you want to appear in the boot menu *");
VELMO_RS(rsextratype, "Menu type (Antivirus, Linux, Windows)");
VELMO_RS(rsextraenabletype, "Enable **");
VELMO_RS(rsextranameiso, "ISO Name *");
VELMO_RS(rsextraversion, "Version");
VELMO_RS(rsextracategory, "Category");
VELMO_RS(rsextracathint, "Separate categories with \";\"");
VELMO_RS(rsextradown, "Link download");
VELMO_RS(rsextrahome, "Link homepage");
VELMO_RS(rsextrahelp, "Text Help ***");
VELMO_RS(rsextranotes, "Notes");
VELMO_RS(rsextraderivata, "Linux derived from *");
VELMO_RS(rsextraenable, "Enable");
VELMO_RS(rsextramode, "Alternative boot mode (deprecated)");
VELMO_RS(rsextrafoot1, "* Required fields");
VELMO_RS(rsextrafoot2, "** Required field. If not selected default menu is Extra");
VELMO_RS(rsextrafoot3, "*** Specifies a help text that should be displayed when a menu selection is highlighted");

// WindowsEntryDialog and OtherEntryDialog
VELMO_RS(rswincaption, "Add Windows");
VELMO_RS(rswinname, "Name");
VELMO_RS(rswiniso, "ISO");
VELMO_RS(rswinhelp, "Text Help");
VELMO_RS(rsothercaption, "Add Useful Software");
VELMO_RS(rsothersoftname, "Software Name");
VELMO_RS(rsotherhome, "Link home");

}  // namespace velmo
