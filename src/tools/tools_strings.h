#pragma once
// Resource strings of the image tools: hashes and integrity, the QEMU test, burning and
// the automatic shutdown.

#include "app/resource_string.h"

namespace velmo {

// Hashes and integrity.
VELMO_RS(rswaitmoment, "Wait a moment...");
VELMO_RS(rsloadiso, "Load ISO");
VELMO_RS(rschooseiso, "Choose ISO");
VELMO_RS(rschoosetheiso, "Choose the %s ISO");
VELMO_RS(rsfirst, "first");
VELMO_RS(rssecond, "second");
VELMO_RS(rsfilecorrect, "File %s correct");
VELMO_RS(rsfilecorrupted, "File %s corrupted");
VELMO_RS(rshashsame, "The %s is the same");
VELMO_RS(rshashdifferent, "The %s is different");
VELMO_RS(rsimagefilter, "Image Disk|*.iso|Disk Image|*.img");

// QEMU test.
VELMO_RS(rsopenvelmoiso, "Open VELMO ISO");
VELMO_RS(rsisofilter, "Disk Image|*.iso");
VELMO_RS(rsdecreaseram, "decrease the ram assigned");
VELMO_RS(rschoosevhd, "Choose Virtual Hard Disk Image");
VELMO_RS(rsvhdfilter, "Image files|*.raw;*.qcow2;*.vmdk");
VELMO_RS(rschooseaname, "Choose a name");
VELMO_RS(rskvmnotusable, "KVM is not usable on this computer (/dev/kvm): QEMU runs without it, more slowly");

// Burning.
VELMO_RS(rsburnernotfound, "Burner not found");

// Automatic shutdown.
VELMO_RS(rsshutdowndesc, "Shutdown the system?");
VELMO_RS(rstimeremaining, "Time remaining: %d");

}  // namespace velmo
