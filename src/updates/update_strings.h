/*
 * Declares the texts shown by the update check, download and install, and the build banner, each
 * as a name and its English text through VELMO_RS. rsupdavailable, rsupdcannotcreate, rsupdrefused
 * and rsupdfailed are printf-style and take one %s string.
 */
#pragma once
// Resource strings of the catalogue update and the build banner.

#include "app/resource_string.h"

namespace velmo {

VELMO_RS(rsupdchecking, "Checking for updates");
VELMO_RS(rsupddownloaded, "Downloaded updates");
VELMO_RS(rsupdupdating, "Updating VELMO");
VELMO_RS(rsupdupdated, "VELMO updated!");
VELMO_RS(rsupdcheckforupdate, "Check for update");
VELMO_RS(rsupdforce, "Force Qix Updates");
VELMO_RS(rsupdnoconnection, "Connection absent or limited!");
VELMO_RS(rsupdnoupdate, "no update available");
VELMO_RS(rsupdavailablecaption, "Update available");
VELMO_RS(rsupdavailable, "Update %s is available. Do you want to download it?");
VELMO_RS(rsupdcannotcreate, "ERROR: Something is preventing VELMO to create %s. Maybe is the antivirus or a firewall!");
VELMO_RS(rsupdrefused, "The update was not applied: %s");
VELMO_RS(rsupdfailed, "The update could not be downloaded: %s");
VELMO_RS(rsupdnoserver, "No update server is configured: there is nowhere to look for updates.");

}  // namespace velmo
