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

#include <filesystem>

namespace velmo {

// Reads `file` into `ini` (sections and keys case-insensitive, one value per key); a
// missing file reads as empty. False when the file exists but cannot be read.
bool LoadIniFile(const std::filesystem::path& file, CSimpleIniA& ini);
// Writes `ini` whole to `file` (temporary name, then rename). False on failure.
bool SaveIniFile(const std::filesystem::path& file, const CSimpleIniA& ini);

}  // namespace velmo
