#pragma once
// Resource strings of the media builder: rule commands' status texts and the lines they
// write into "error.log".

#include "app/resource_string.h"

namespace velmo {

// Archives and text files.
VELMO_RS(rsextractingfrom, " ...Extracting from %s --> %s");
VELMO_RS(rsextractingfromarchive, " ...Extracting from ");
VELMO_RS(rsextractnotfound, "Extract: File %s not found");
VELMO_RS(rsextractfromfiletempnotfound, "ExtractFromFileTemp: %s not found");
VELMO_RS(rsreplacetextnotfound, "Replace Text: File %s not found");
VELMO_RS(rsmodifyingfile, " ...Modifying file %s --> %s");
VELMO_RS(rsdeleteininotfound, "DeleteIni: %s not found");
VELMO_RS(rschangevolumlabelnotfound, "Change Volum Label: File %s not found");
VELMO_RS(rschanginglabel, " ...Changing label: file %s");
VELMO_RS(rscopyidfromfilenotfound, "CopyIDFromFile: File destination %s not found");
VELMO_RS(rsprendivalorenotfound, "Prendi valore: File %s not found");
VELMO_RS(rsreadonlyfile, " is a READ-ONLY file.");
VELMO_RS(rsclearreadonly, "Do you wish to clear the READ-ONLY flag???");
VELMO_RS(rstoolmissing, "EseguiBatch: tool %s not found");
VELMO_RS(rsbatchrefused, "EseguiBatch: %s (refused)");
VELMO_RS(rsextractmodebad, "Extract: mode %s not allowed");

// Files and folders.
VELMO_RS(rsfilecopynotfound, "File Copy: File %s not found");
VELMO_RS(rscopyfoldernotfound, "Copy Folder: Folder %s not found");
VELMO_RS(rscopyfoldernotcopied, "Copy Folder: File %s not copied");
VELMO_RS(rsremovedirnotfound, "Remove Directory: Folder %s not found");
VELMO_RS(rscopyimagenotfound, "Copy Image: File %s not found");
VELMO_RS(rscopyfilesdacartellaisonotfound, "Copy Files Da Cartella ISO: Folder %s not found");
VELMO_RS(rsfilerenamenotfound, "File rename: File %s not found");
VELMO_RS(rsfileremovenotfound, "File Remove: file %s not found");
VELMO_RS(rscopyfilesinprogress, " ...Copy files in progress... ");
VELMO_RS(rscopyingfile, " ...[ %d/%d ] Copying file %s");
VELMO_RS(rscopyisoinprogress, " ...Copy ISO in progress... ");
VELMO_RS(rscopyingextrafile, " ...Copying extra file %s [ %d/%d ]");

// A rule path that would leave its folder (".." above it, another drive, a link out).
VELMO_RS(rsrulepathrefused, "Rule path %s refused: it leaves its folder");

}  // namespace velmo
