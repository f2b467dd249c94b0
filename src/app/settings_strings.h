/*
 * Declares the settings texts as resource strings with their English defaults, each of which a
 * translation can replace by name.
 */
#pragma once
// Resource strings of the settings store: the settings dialogs, the folder choosers,
// the settings messages.

#include "app/resource_string.h"

namespace velmo {

VELMO_RS(rswarningfnw, "WARNING: Velmo can't create configuration file. Something is blocking it!");
// A translation must keep the single "%s" for CheckFormat to accept it against the signature "%s";
// otherwise the caller's fallback text is shown.
VELMO_RS(rschoosefolder, "Choose %s folder");
// The "\r\n" is part of the English default and splits the message into two lines.
VELMO_RS(rsntfsnouefi, "Attention !!\r\nNO UEFI support and NO multiple Windows installer supported!");
VELMO_RS(rsresetset, "settings reseted");

// InsertTextDialog
VELMO_RS(rssettings, "Settings");
VELMO_RS(rsdefault, "Default");
VELMO_RS(rssave, "Save");
VELMO_RS(rsclear, "Clear");
VELMO_RS(rssettimeoutboot, "Set timeout, in seconds, for boot %s");
VELMO_RS(rstitletout, "Set Boot Timeout");
VELMO_RS(rsinvalidfn, "Invalid format number");
VELMO_RS(rssetmemoryram, "Set memory in Mb reserved for Qemu");
VELMO_RS(rsexampleram, "example 128 for set 128 Mb");
VELMO_RS(rssettitleram, "Set Memory RAM");
VELMO_RS(rssetproxyuser, "Set proxy username:");
VELMO_RS(rssetproxypass, "Set proxy password:");
VELMO_RS(rssetproxy, "Set proxy parameters");
VELMO_RS(rsincomparam, "incomplete parameters");
VELMO_RS(rsproxypassnotsaved, "The proxy password could not be stored");
VELMO_RS(rsrenamesoft, "Rename the software");
VELMO_RS(rssetnamesoft, "Set name software");
VELMO_RS(rsrewriteth, "Rewrite text help for %s");
VELMO_RS(rssettexthelp, "Set text help");

// VgaModeDialog
VELMO_RS(rssetvga, "Set VGA");
VELMO_RS(rssetvgacard, "Set Qemu VGA Graphic Card");

}  // namespace velmo
