#pragma once
// Menus derived from the boot configuration an image brings along, run by the rule
// interpreter as the rule commands MenuEuristico (isolinux/syslinux -> GRUB2, for UEFI)
// and MenuGrub2ToSyslinux (GRUB2 -> syslinux). Both take two fields: F0 the source
// configuration and F1 the file to produce, both relative to the build's output folder.

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/software.h"

namespace velmo {

struct ConverterJob {
  std::filesystem::path output;  // O: the target root (direct build) or the temporary folder
  std::string build_mode = "USB";
  const Software* entry = nullptr;  // the catalogue entry whose rule runs
  std::string source;               // F0
  std::string target;               // F1
};

enum class ConverterResult { kWritten, kSkipped, kSourceMissing, kWriteFailed };

// Skips when O + F1 exists; writes "MenuEuristico: %s not found" (O + F1) to O's
// error.log when O + F0 does not.
ConverterResult WriteGrubMenuFromSyslinux(const ConverterJob& job);
// Always rewrites O + F1; the same error.log line when O + F0 is missing.
ConverterResult WriteSyslinuxMenuFromGrub(const ConverterJob& job);

// The conversions over text. `source_folder` is the folder of the source file from the
// root of the medium ("/isolinux"): isolinux reads relative paths from there, GRUB2
// needs them whole.
std::vector<std::string> IsolinuxToGrub2(const std::vector<std::string>& lines, const Software& entry, bool usb,
                                         const std::string& source_folder = "/");
std::vector<std::string> Grub2ToSyslinux(const std::vector<std::string>& lines, const Software& entry, bool usb);

}  // namespace velmo
