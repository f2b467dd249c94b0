#pragma once
// Resource strings of persistence files: the size dialog and the status texts of
// CreaPersistenza and of the formatting command.

#include "app/resource_string.h"

namespace velmo {

VELMO_RS(rssetpersistence, "Set persistence");
VELMO_RS(rspersistencefor, "Set dimension of persistence file for:");
VELMO_RS(rspersreplace, "Overwrite persistence");
VELMO_RS(rspersave, "Save");
VELMO_RS(rsperclear, "Clear");
VELMO_RS(rscreatepersistence, "Create Persistence file, may take several minutes!");
VELMO_RS(rspersistencecreated, "Persistence file created!");
VELMO_RS(rspersistencenotcreated, "Persistence file not created!");
VELMO_RS(rsloadpersistence, "Load persistence file");
VELMO_RS(rspersistencefat32, "the persistence file %s of %s MB does not fit on FAT32 (4 GiB per file at most)");

}  // namespace velmo
