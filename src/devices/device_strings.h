/*
 * Declares the texts for target discovery, the chosen volume, device rights, authorisation, the
 * blacklist dialog, formatting and boot repair, each as a VELMO_RS entry pairing a name with
 * English text. DeviceSession reads them with Text() or fills their %s slots through FormatRs. In
 * the shown calls, FormatRs also receives an English fallback with the same meaning and the same
 * slot order. The \r\n pairs break lines in the message boxes that show these texts.
 */
#pragma once
// Resource strings of the target devices: discovery, the chosen volume, the blacklist,
// formatting and repair.

#include "app/resource_string.h"

namespace velmo {

// Discovery and the chosen volume.
VELMO_RS(rsunknown, "Unknown");
VELMO_RS(rslabel, "Label");
VELMO_RS(rswarning, "Warning!");
VELMO_RS(rsready, " Ready");
VELMO_RS(rsnoremovableconnected, "No removable device is connected!");
VELMO_RS(rsnousbconnected,
         "No removable device is connected!\r\nEnsure that your USB device, or other removable devices, FAT32 are "
         "properly connected to the computer");
// Two slots, filled in order: the first comes before "USB=" and the second after it.
VELMO_RS(rstrovatousbntfsexfat,
         "Found %s USB= %s\r\nRemember that you can use USB FAT32.\r\n\r\nNTFS is available only if this choice is "
         "enabled (menu USB)\r\n\r\nYou can also blacklist unneccessary unit, from menu USB.\r\nThis option can save "
         "memory card or other mass storage from accidentally overwritten or format!");
// Two slots: the unit comes first.
VELMO_RS(rsunkfs, "Error in the unit %s %s: Unknown filesystem!");
VELMO_RS(rsharddiskselected, "Hard Disk selected!");
VELMO_RS(rsnolabel, "No Label");
// A volume that no program has mounted has no folder to write to yet.
VELMO_RS(rsmountask, "The unit %s is not mounted.\r\nMount it now?");
// Two slots: the unit, then the command DeviceSession builds with MountCommand when the person
// declines to mount.
VELMO_RS(rsnotmounted, "The unit %s is not mounted.\r\nMount it, for example with:\r\n%s\r\nand search again.");
// Filled with the unit and the output MountVolume reports.
VELMO_RS(rsmountfailed, "The unit %s could not be mounted:\r\n%s");
// Its one slot takes the error GatherScanInputs writes: the lsblk command line, then either its
// exit code or why it could not start.
VELMO_RS(rslsblkfailed, "The list of disks could not be read:\r\n%s");
// Rights: the device node belongs to root or to the disk group on most systems.
VELMO_RS(rsnoreadright,
         "VELMO may not read the unit %s, so its file system is unknown.\r\nTo allow it until the unit is "
         "unplugged, run:\r\n%s");
// Its second slot takes a grant command such as GrantCommand builds with write set.
VELMO_RS(rsnowriteright,
         "VELMO may not write to the unit %s: nothing has been changed.\r\nTo allow it until the unit is "
         "unplugged, run:\r\n%s\r\nthen try again.");
// A user's device writes go through velmo-helper, which pkexec starts after polkit's
// authorisation.
VELMO_RS(rsauthneeded,
         "Writing to the unit %s needs an administrator's authorisation, which could not be asked for:\r\n%s\r\n"
         "Nothing has been changed.");
// A single slot for the unit; no tool output goes with a refusal.
VELMO_RS(rsauthrefused, "The authorisation to write to the unit %s was refused: nothing has been changed.");
// Two slots: the unit, then velmo-helper's own reason.
VELMO_RS(rshelperrefused, "velmo-helper refused to write to the unit %s:\r\n%s");

// Blacklist dialog.
VELMO_RS(rschooseunit, "Choose the Unit that you want hide:");
VELMO_RS(rsblacklistunit, "Blacklist Unit");
VELMO_RS(rsnotconnected, "not connected");

// Format USB.
VELMO_RS(rsnousb,
         "No USB ready!\r\nPlease select your USB unit, or other removable unit, by pressing the relative button "
         "(magnifier with USB pendrive icon) at the top right of GUI!");
VELMO_RS(rsformatusb, "Format USB");
VELMO_RS(rsformattheunit, "Format the unit %s?");
VELMO_RS(rsformatstart, "Starting format %s");
VELMO_RS(rsfat32errot, "Fat32format not work! Trying to format with Windows formatter");
VELMO_RS(rsformatretry, "Error during formatting; retry (may take several minutes)");
VELMO_RS(rsformatdone, "Format %s complete!");
VELMO_RS(rsnoformat, "USB not formatted");
VELMO_RS(rsformatfail, "Format %s failed");
VELMO_RS(rsnotoffered,
         "%s is not one of the units VELMO offers as a target.\r\nOnly the units listed by the search can be "
         "formatted or repaired.");
// The unit and the unmount tool's output; the format stops here, before anything is written.
VELMO_RS(rsunmountfailed, "The unit %s could not be unmounted, so it was not formatted:\r\n%s");
// The unit and the mount tool's output; the volume was already formatted when this is shown.
VELMO_RS(rsremountfailed, "The unit %s was formatted but could not be mounted again:\r\n%s");
// Slots: the program's name first, then the package that provides it.
VELMO_RS(rsprogrammissing, "The program %s is missing: install the package %s.");
VELMO_RS(rscancelformatq,
         "A format is running. Cancel it? Before the stick is written it stays as it was; once it is being written "
         "the format is completed instead.");
// The answer to rscancelformatq when the cancel came after writing had begun.
VELMO_RS(rsformattoolate, "Too late to cancel: %s was already being formatted, so the format ran to its end");

// Fix bootsect corrupted.
VELMO_RS(rsfixbootsectstart, "Starting fixing bootsect");
VELMO_RS(rsfixbootsectend, "Ending fixing bootsect");
VELMO_RS(rsnobootsect, "BOOTSECT is not available on this system: the boot sector of the volume was not rewritten.");
VELMO_RS(rsusbbootable, "...USB Bootable");
VELMO_RS(rsusbbootable2, "The USB is Bootable");

// Quillon.
VELMO_RS(rsfixqlnstart, "Starting fixing quillon");
VELMO_RS(rsfixqlnend, "Ending fixing quillon");
VELMO_RS(rsnoquillon, "The quillon boot helper is not available on this system: quillon has not been installed on %s.");
// No slot: unlike rsnoquillon, it names no unit.
VELMO_RS(rsquillonoff,
         "The quillon boot helper is not available on this system: builds never use it, so at most one Windows "
         "installer and one Windows PE of the second kind can boot from a stick.");

}  // namespace velmo
