/*
 * Declares the named texts shown or logged by the build commands, the build thread, the end
 * handlers, the build outcomes and the uninstall. Each VELMO_RS pairs a name with its text. A text
 * with %s or %d placeholders is filled in by its caller, which must pass one value per
 * placeholder, in order.
 */
#pragma once
// Texts of the build commands, the build thread, the inventory and the uninstall (the
// texts shared with the tool runner, the rule commands and the devices come from their
// headers).

#include "app/app_strings.h"
#include "app/resource_string.h"
#include "app/tool_strings.h"
#include "builder/builder_strings.h"
#include "devices/device_strings.h"

namespace velmo {

// USB and ISO commands.
VELMO_RS(rsnoremovable, "No removable device is connected!");
// Two texts for the space checks, one with "insufficient" and one without.
VELMO_RS(rsinsufficientspace, "insufficient space");
VELMO_RS(rsnospace, "no space");
VELMO_RS(rsinsufficienttemp, "insufficient space in hard disk; use direct extraction!");
VELMO_RS(rsoverwrite, "Do you want to overwrite an old version of VELMO?");
VELMO_RS(rscreateusbq, "Do you want to create USB pen bootable with VELMO?");
VELMO_RS(rswarnharddisk, "WARNING: Do you want write VELMO to a hard disk?");
VELMO_RS(rscreateusb, "Create USB");
VELMO_RS(rscreateiso, "Create ISO");
// %s is the thing that could not be created.
VELMO_RS(rspreventing, "ERROR: Something is preventing VELMO to create %s. Maybe is the antivirus or a firewall!");
VELMO_RS(rsblocking, "WARNING: Velmo can't execute some operations on files. Something is blocking it!");
VELMO_RS(rscreateisoq, "Do you want to create ISO image with VELMO?");
VELMO_RS(rssaveiso, "Save VELMO ISO");
VELMO_RS(rssecurebootmissing,
         "Secure Boot: %s not found in the tools archive; the stick will not boot with Secure Boot on");
VELMO_RS(rsisonouefi, "The ISO boots under BIOS only: %s");
// %s is the chosen output file, which is already one of this build's input images.
VELMO_RS(rsisoisinput, "%s is an image of this build: choose another file for the ISO");
VELMO_RS(rsisooutputrefused, "The ISO cannot be written: %s");
VELMO_RS(rserrorbuildingiso, "Error building ISO");
// The first %s is the program that wrote the ISO, the second its error.
VELMO_RS(rsisowriterfailed, "%s could not write the ISO: %s");
VELMO_RS(rsisowritermissing, "No program to write the ISO is installed (xorriso)");
VELMO_RS(rsnothingselected, "Nothing is selected: tick the images to put on the %s first.");
VELMO_RS(rsnotcompatible, "This product is not compatible with the creation of a %s and will not be considered");
VELMO_RS(rsstartmake, "Starting to make VELMO %s");

// Self-tests.

// Build thread.
VELMO_RS(rsremovingtemp, " ...Removing old temp files... ");
VELMO_RS(rsattention, "Attention please!");
// The first %s is the entry's name, the second the stick.
VELMO_RS(rsalreadypresent, "%s is already present in USB pen %s");
VELMO_RS(rscopyuseful, " ...Copying software engineers %s");
VELMO_RS(rscopyextra, " ...Copying extra file %s");
VELMO_RS(rscopyjob, "Copy job in progress...");
VELMO_RS(rsmakingbootable, "Making USB bootable");
VELMO_RS(rstheusbbootable, "The USB is Bootable");
VELMO_RS(rsusbnotbootable, "The USB is not bootable!!!");
VELMO_RS(rsbuildfinish, " Finish");
VELMO_RS(rsisonotcreated, "ISO not created!");
VELMO_RS(rsusbnotbootableend, "USB not bootable!");
VELMO_RS(rsbuildingiso, " Building ISO");
// %s carries the details of the error.
VELMO_RS(rsfilehandling, "File handling error occurred. Details: %s");

// End handlers.
VELMO_RS(rsusbbuilt, " ...USB Built");
VELMO_RS(rsrepeatcopy, "If you want to repeat the copy in another USB click on USB -> repeat copy");
VELMO_RS(rscheckcontig, "Please check with the tool WinContig if the following files are contiguous: ");
VELMO_RS(rsusbbuiltbox,
         "USB Built!\r\n\r\nVELMO generates incremental memory units:\r\nas soon as the drive is ready, it can be "
         "updated by adding more ISOs.\r\nIf you do this, please remember to uncheck the old ones ISOs selected!");
VELMO_RS(rsisobuilt, " ...ISO Built");
VELMO_RS(rsisobuiltreport, "ISO Built!");
VELMO_RS(rsfat32panel, "Error during extraction on FS: FAT32");
VELMO_RS(rsfat32report, "Error during extraction of file with size greater than 4GB to fs FAT32.");

// Outcomes of a build that did not go well.
VELMO_RS(rsentryfailed, "%s was not installed: %s");
// %s is the entry's name.
VELMO_RS(rsentryrolledback, "%s was rolled back: nothing of it stays on the target");
VELMO_RS(rsbuiltwitherrors, "Built with errors");
// FailureLines fills this with outcome.Failure.
VELMO_RS(rsbuildfailed, "Build failed: %s");
VELMO_RS(rscancelbuildq, "A build is running. Cancel it? The target is put back as it was.");
VELMO_RS(rsstickbusy, "Another VELMO is writing this stick: %s");
// The first %s is the inventory that could not be read, the second the copy used in its place.
VELMO_RS(rsinventorydamaged, "The inventory %s cannot be read; its copy %s is used instead");
VELMO_RS(rsinventorylost,
         "The inventory of this stick (VELMO/software.xml and its copy) cannot be read: nothing is written to it. "
         "Copy what you need from it and format it.");

// Uninstall.
VELMO_RS(rsdeletefromusb, "Do you want to delete %s from USB?");
VELMO_RS(rsremovetitle, "Remove %s");
VELMO_RS(rsstartuninstall, "Start to uninstall %s");
VELMO_RS(rsremovingfolder, "Removing %s folder");
// Three values are needed: the file name as %s, then its number and the file total as the two %d.
VELMO_RS(rsdeletingfile, " ...Deleting file %s [ %d/%d ]");
VELMO_RS(rsfolderremoved, "Folder %s removed");
VELMO_RS(rsfolderused, "Folder %s used by other software");
VELMO_RS(rsuninstalled, "Software %s uninstalled!");
// %s is the software whose removal had already begun.
VELMO_RS(rstoolatetocancel, "Too late to cancel: %s had begun to be removed, so its removal was completed");
VELMO_RS(rscanceluninstallq,
         "An uninstall is running. Cancel it? Once its first file is removed it is completed instead.");

// Update menu.

}  // namespace velmo
