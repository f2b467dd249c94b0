#pragma once
// Resource strings of the image catalogue.

#include "app/resource_string.h"

namespace velmo {

VELMO_RS(rsfilenotdec, "File %s is cripted with unknown key");
VELMO_RS(rsfilelinedamaged, "File %s is damaged at line %s");
VELMO_RS(rsstatefiledamaged, "File %s is damaged: it was kept as %s");
VELMO_RS(rsqixabsent, "QIX %s absent");

}  // namespace velmo
