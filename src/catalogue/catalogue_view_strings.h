#pragma once
// Resource strings of the catalogue pages: column captions, the status filter, the
// category box, the pointer hints over list cells and the global search.

#include "app/resource_string.h"

namespace velmo {

VELMO_RS(rscolname, "Name");
VELMO_RS(rscolpath, "Path");
VELMO_RS(rscolsize, "Size");
VELMO_RS(rscolversion, "Version");
VELMO_RS(rscoldate, "Date");

VELMO_RS(rsstatus, "Status");
VELMO_RS(rsavailable, "Available");
VELMO_RS(rsunavailable, "Unavailable");
VELMO_RS(rsselected, "Selected");
VELMO_RS(rsinstalled, "Installed");
VELMO_RS(rscat, "Category");
VELMO_RS(rssearchingiso, "search your %s ISO");

VELMO_RS(rschangename, "Click here to change the name and the text help.");
VELMO_RS(rsselectpath, "Click here to select the ISO.");
VELMO_RS(rsafterselected,
         "After selected the ISO, checking the CheckBox,\r\n you can choose more ISOs or built your VELMO unit");
VELMO_RS(rsdownloadiso, "Click here to download the ISO.");
VELMO_RS(rsmissinglink, "Missing link");
VELMO_RS(rsthiscannotbeanerror, "Missing link isn't an error becouse some ISO aren't directly downloadable!");
VELMO_RS(rsthiscannotbeanerrorwindows,
         "Missing link isn't an error: Microsoft software aren't redistributable, download it from Microsoft!");
VELMO_RS(rspageiso, "Click here to access the ISO page.");
VELMO_RS(rsuninstalliso, "Click here to uninstall the ISO.");

VELMO_RS(rsfoundiso, "Found %d software searching: %s");

}  // namespace velmo
