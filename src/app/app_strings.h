#pragma once
// Resource strings of the application shell.

#include "app/resource_string.h"

namespace velmo {

VELMO_RS(rsvelmostarted, "VELMO has already started!");
VELMO_RS(rsnotwritable, "is not writable");
VELMO_RS(rsnotreadable, "is not readable");
VELMO_RS(rsfilespnotfound, "File %s not found");
VELMO_RS(rsfilenotfound, "%s not found");
VELMO_RS(rssolved, "Solved!");
VELMO_RS(rssoftrun, "%s is running on background! Close if isn't use in other application");
VELMO_RS(rsspecialcharacters, "Special characters not allowed!");
VELMO_RS(rssolspecchar, "Solution:\r\nPlease use path without special characters\r\nlike C:\\VELMO\\ ");
VELMO_RS(rspathofvelmo, "Path of VELMO");
VELMO_RS(rsyes, "Yes");
VELMO_RS(rsno, "No");
// What a build, an uninstall, a format or the downloads say when the person cancelled them.
VELMO_RS(rscancelled, "Cancelled");
VELMO_RS(rsexittitle, "Exit");
VELMO_RS(rsexitquestion, "Exit from VELMO?");
VELMO_RS(rsresetquestion, "Reset every setting to its default and untick the whole selection?");

}  // namespace velmo
