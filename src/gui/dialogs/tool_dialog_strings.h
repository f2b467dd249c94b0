#pragma once
// Resource strings of the image tools' windows: the hash comparison, the shutdown
// countdown and the virtual hard-disk dialog, and the UEFI test items.

#include "app/resource_string.h"

namespace velmo {

VELMO_RS(rshashcaption, "Hash");
VELMO_RS(rsok, "OK");
VELMO_RS(rsshutdowncaption, "Shutdown");
VELMO_RS(rsbuildvhdcaption, "Disk Image Format for Virtual Virtual HD");
VELMO_RS(rsformat, "Format");
VELMO_RS(rsmemory, "Memory");
VELMO_RS(rsvirtualhd, "Virtual HD");
VELMO_RS(rsmenutestusbuefi, "Test USB in UEFI");
VELMO_RS(rsmenutestisouefi, "Test ISO in UEFI");
VELMO_RS(rsshutdownfailed, "The shutdown command failed (exit code %d)");

}  // namespace velmo
