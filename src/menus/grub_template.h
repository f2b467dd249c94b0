#pragma once
// The head and tail of the UEFI main menu boot/grub/grub.cfg: from the template
// efi/boot/grub.cod when the build brought one, else built in.
//
// grub.cod holds one enciphered line per text line (the catalogue's line cipher under
// the template key). Deciphering strips blanks at both ends, so every plain line is
// stored behind one extra first character, dropped after deciphering. The line "[...]"
// parts head from tail.

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

class Settings;

// The template key: a setting of the installation with this built-in default.
inline constexpr const char* kGrubTemplateKeySection = "Settings";
inline constexpr const char* kGrubTemplateKeyName = "GrubTemplateKey";
inline constexpr const char* kDefaultGrubTemplateKey = "qxgt";
std::string GrubTemplateKey(const Settings& settings);

struct GrubTemplate {
  std::vector<std::string> head;
  std::vector<std::string> tail;
  bool from_file = false;
};

// The built-in head and tail (GRUB 2.06 EFI images; also harmless on a PC GRUB).
std::vector<std::string> BuiltInGrubHead();
std::vector<std::string> BuiltInGrubTail();

// Reads `cod_file`; the built-in head and tail when it does not exist or cannot be read.
// A template without a "[...]" line is all head.
GrubTemplate LoadGrubTemplate(const std::filesystem::path& cod_file, const std::string& key);

// The stored form of a template (for the tools archive and tests): each line enciphered
// behind one extra first character, CR LF after each.
std::string EncipherGrubTemplate(const std::vector<std::string>& lines, const std::string& key);

}  // namespace velmo
