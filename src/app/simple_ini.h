#pragma once
// SimpleIni as this program uses it: plain 8-bit text (the files hold paths and ASCII
// values), sections and keys compared case-insensitively. Debian's header keeps the
// template bodies behind SI_IMPLEMENTATION; every user includes this file instead.

#ifndef SI_NO_CONVERSION
#define SI_NO_CONVERSION
#endif
#ifndef SI_IMPLEMENTATION
#define SI_IMPLEMENTATION
#endif
#include <SimpleIni.h>
