/*
 * Defines the text resources of the main window, one named entry per caption, hint, menu item or
 * message, each given with its English text. The window code reads an entry through its Text()
 * accessor: the build commands put rsnotbuilt into the tool tips of the two create items when no
 * build core is available, and show rsbuildrunning as a warning. Entries with %s are templates for
 * one value each. A long text, such as the credits, is written as adjacent string literals that
 * join into one string, and \n marks a line break inside it.
 */
#pragma once
// Resource strings of the main window: page and button captions, tool tips, menu
// items, pop-up menus, the information window and the window's own messages.

#include "app/resource_string.h"

namespace velmo {

// The build's Cancel button and the target in the top row.
VELMO_RS(rscancel, "Cancel");
// The text tells the person to press Search, so it should stay in step with the caption of the
// search command.
VELMO_RS(rsnostickfound, "No stick found — insert one and press Search");
// The %s marks where one value goes; a translation must keep exactly one.
VELMO_RS(rstarget, "Target: %s");

// Pages and side buttons.
VELMO_RS(rsantivirus, "Antivirus");
VELMO_RS(rsutility, "Utility");
VELMO_RS(rslinux, "Linux");
VELMO_RS(rswindows, "Windows");
VELMO_RS(rsextra, "Extra");
VELMO_RS(rsdownload, "Download");
VELMO_RS(rsreport, "Report");
VELMO_RS(rsusefulsoftware, "Useful software");
VELMO_RS(rsadd, "Add");
VELMO_RS(rsclearreport, "Clear Report");
VELMO_RS(rssearchall, "Search in every catalogue");
VELMO_RS(rsreadsettings, "Read settings");
VELMO_RS(rsselectedcount, "Selected:");
VELMO_RS(rsspaceneeded, "Space needed:");

VELMO_RS(rsdevice, "Device");
VELMO_RS(rsserial, "Serial");
VELMO_RS(rspnpserial, "Unit serial");
VELMO_RS(rstotalspace, "Total space");
VELMO_RS(rsfreespace, "Free space");
VELMO_RS(rsdownloadqueue, "Download queue");
VELMO_RS(rsstartdlbutton, "Start");
VELMO_RS(rscleardl, "Clear list");
VELMO_RS(rsslot, "Download %s");

// Tool tips (LoadHint).
VELMO_RS(rsstartdl, "Start download");
VELMO_RS(rsfdownload, "Number of simultaneous downloads");
VELMO_RS(rsburner, "Search burner");
VELMO_RS(rsburniso, "Burn ISO");
VELMO_RS(rssearchusb, "Detect and select USB unit");
// Each %s in this group is filled with one value, so a translation must keep exactly one per
// entry.
VELMO_RS(rstestqemu, "Test %s with QEMU");
VELMO_RS(rscreatevelmo, "Create VELMO %s");
VELMO_RS(rsexithint, "Exit from VELMO");
VELMO_RS(rscurrent, "Current %s");
VELMO_RS(rspath, "path");
VELMO_RS(rsstopsingle, "Stop single download");
VELMO_RS(rsopenvelmoweb, "Open VELMO's web site");
VELMO_RS(rsrefresh, "Refresh");
// The build commands set this as the tool tip of the USB and ISO create items whenever the build
// core reports it is not available, and clear it again when it is.
VELMO_RS(rsnotbuilt, "Not available in this version of VELMO");

// Messages of the window.
VELMO_RS(rsdeloldlog, "old logs deleted");
VELMO_RS(rslogcreate, "log file is create in log directory");
VELMO_RS(rsnamealreadytaken, "Error changing name");
VELMO_RS(rsstarting, "Starting");
VELMO_RS(rscheckupdates, "Checking for updates");
// Shown as a warning when the running work can't be stopped halfway, and the window then stays
// open.
VELMO_RS(rsbuildrunning, "VELMO is building: wait for the end of the build before leaving.");
VELMO_RS(rsstartbuild, "Starting to make VELMO %s");

// Pop-up menus of the lists.
VELMO_RS(rspopupselect, "Select");
VELMO_RS(rspopupdeselect, "Deselect");
VELMO_RS(rspopuptestlink, "Test link");
VELMO_RS(rspopuphome, "Open home page");
VELMO_RS(rspopuprename, "Rename");
VELMO_RS(rschangeiso, "Change ISO");
VELMO_RS(rssearchiso, "Search ISO");
VELMO_RS(rspopuptexthelp, "Change Text Help");
VELMO_RS(rspopupmodify, "Modify software");
VELMO_RS(rspopupopeniso, "Open ISO Path");
VELMO_RS(rspopupremoveiso, "Remove ISO Path");
VELMO_RS(rspopupuninstall, "Uninstall");
VELMO_RS(rspopupdelete, "Delete");

// The information window.
VELMO_RS(rsinformation, "Information");
VELMO_RS(rsinfoprogram, "Program version");
VELMO_RS(rsinfocatalogue, "Catalogue version");
VELMO_RS(rsinfotools, "Tools archive");
VELMO_RS(rsinfotoolsmissing, "not available");
// The adjacent literals join into one string; the \n breaks the credits into two paragraphs.
VELMO_RS(rsinfocredits,
         "VELMO builds multiboot USB sticks and ISO images with syslinux, isolinux, GRUB 2 and rEFInd.\n"
         "Boot files come from the syslinux, GRUB 2 and rEFInd projects as packaged by Debian; "
         "archives are handled by 7-Zip.");
VELMO_RS(rsinfodisclaimer,
         "VELMO comes with no warranty. Writing a stick replaces what it holds: check the chosen unit "
         "before you build. The images you add are the property of their authors; respect their licences.");
VELMO_RS(rsinfoclose, "Close");
VELMO_RS(rsinfoweb, "Web site");
VELMO_RS(rsinfochangelog, "What's new");
VELMO_RS(rsinfocontact, "Contact us");

// The blacklist dialog (BlacklistDialog) and the dialog of a hand-written menu item (ExtraItemDialog).
VELMO_RS(rsmodel, "Model");
VELMO_RS(rsitemname, "Name");
VELMO_RS(rsitemkernel, "Kernel of Software");
VELMO_RS(rsitemappend, "Append of Software");
// The %s takes what failed to be written, such as a file name.
VELMO_RS(rsnotsaved, "%s could not be written.");

}  // namespace velmo
