#pragma once
// Copies of whole images onto the build base: the rule commands CopyImage and
// CopyFilesDaCartellaISO, and the Extra copies that the build makes for Extra entries
// and for the person's own files and folders.

#include <filesystem>
#include <string>

namespace velmo {

class BuildJob;

// Copies `image` to base + `text` (overwriting, keeping its time stamps).
void CopyImage(BuildJob& th, const std::filesystem::path& image, const std::string& text);
// Copies `source` into base + `subfolder` under its own name with blanks turned into
// "-" (the name by which the inventory and the menus know the image from then on).
void CopyFilesDaCartellaISO(BuildJob& th, const std::filesystem::path& source, const std::string& subfolder);
// The name CopyFilesDaCartellaISO gives a file.
std::string DashedName(const std::string& name);

// An Extra image into base + "Extra".
void CopyExtraImage(BuildJob& th, const std::filesystem::path& image);
// An Extra image with an automatic menu ("s-ex-AUT-" entries): the "_ISO_" folder of the
// tools archive goes onto the base, its enciphered "VELMO.cod" becomes "VELMO.EXT", and
// the image is copied into base + "_ISO_".
void CopyExtraAutoMenu(BuildJob& th, const std::filesystem::path& image);
// One of the person's folders, whole, into base + "Extra" + its own name.
void CopyExtraFolder(BuildJob& th, const std::filesystem::path& folder);

// The settings key of the eight-letter key that deciphers "VELMO.cod" (section
// "Settings"), and its value when the key is not set; whoever prepares the tools
// archive enciphers the file with the same key.
inline constexpr const char* kAutoMenuKeySetting = "AutoMenuKey";
inline constexpr const char* kAutoMenuKeyDefault = "VELMOAUT";

}  // namespace velmo
