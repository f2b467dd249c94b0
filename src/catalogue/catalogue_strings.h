#pragma once
// Resource strings of the image catalogue.

#include "app/resource_string.h"

namespace velmo {

VELMO_RS(rsfilenotdec, "File %s is cripted with unknown key");
VELMO_RS(rsqixabsent, "QIX %s absent");

}  // namespace velmo
