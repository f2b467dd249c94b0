#pragma once
// Resource strings of the external tools: the tool runner, the self-tests ("Check
// elementary actions", also run before a build) and "Delete temporary files".

#include "app/resource_string.h"

namespace velmo {

VELMO_RS(rssoftnfw, "%s is not present. Update VELMO_1!");
VELMO_RS(rscheckinginternet, "Checking Internet connection");
// Panel texts while an update archive (regole.zip) is unpacked.
VELMO_RS(rsarchivecheckupdate, "Check for update");
VELMO_RS(rsarchiveupdating, "Updating VELMO");

// Self-tests.
VELMO_RS(rscheckcopy, "Check if create, modify, copy files..");
VELMO_RS(rschecksofok, "Test operation on %s went well");
VELMO_RS(rschecksofko, "Test operation on %s went wrong");
VELMO_RS(rschecksofna, "Test operation on %s not available on this system");
VELMO_RS(rscheckok, "Verification successful!!");
VELMO_RS(rscheckko, "Verification was negative!!");
VELMO_RS(rsfilesnotremovedtemp, "Files not removed from temp folder");
VELMO_RS(rsdirnotcreated, "Directory not created");
VELMO_RS(rsfilenotmodified, "File %s not modified");
VELMO_RS(rsfilenotextractedin, "File not extracted in %s");
VELMO_RS(rstestfilesok, "Test files operations went well");
VELMO_RS(rstestfilesko, "Test files operations went wrong");
VELMO_RS(rstestusbok, "Test operations on USB went well");
VELMO_RS(rstestusbko, "Test operations on USB went wrong");
VELMO_RS(rsfilenotremovedusb, "File not removed from USB");
VELMO_RS(rsfilenotcopiedusb, "File not copied in USB");
VELMO_RS(rsininotmodifiedusb, "File INI not modified in USB");
VELMO_RS(rsininotcreatedusb, "File INI not created in USB");
VELMO_RS(rssyslinuxmissed, "syslinux.exe missed!");

// Delete temporary files.
VELMO_RS(rsdeltempfile, "temp files deleted");
VELMO_RS(rsattentionplease, "Attention please!");
VELMO_RS(rserrorecancellacartella, "Error deleting folder!\r\nAccess is Denied!");

}  // namespace velmo
