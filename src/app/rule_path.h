#pragma once
// Rule, catalogue and inventory paths are Windows-style texts ("boot\grub\grub.cfg")
// joined to a base folder by concatenation. This module is the one place where such a
// text becomes a native path.
//
// Look-ups ignore case, as FAT32 and Windows do: "ISOLINUX\ISOLINUX.CFG" finds
// "isolinux/isolinux.cfg". Each part of the text names the entry of its folder whose
// name matches it ignoring case (an exact match wins); a part with no such entry is
// taken as written, so a file or folder to be created keeps the spelling of the rule
// while the folders that exist already are reused.
//
// These texts come from outside (catalogue updates, a stick written elsewhere, the
// images themselves), so a text that would leave its base is refused: a drive ("C:"),
// a ".." above the base, or an existing symbolic link that points outside it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// The native path of `text` under `base`, or nothing when the text would leave the base.
// "\" and "/" both separate; empty and "." parts are dropped; a leading "\" means the
// base itself (the root of the drive, when the base is one).
std::optional<std::filesystem::path> ResolveRulePath(const std::filesystem::path& base, std::string_view text);
// The same, where a symbolic link that `trusted` accepts may point outside the base (the
// build's own links to images copied unchanged): its folder must still lie inside.
std::optional<std::filesystem::path> ResolveRulePath(const std::filesystem::path& base, std::string_view text,
                                                     const std::function<bool(const std::filesystem::path&)>& trusted);
// True when `text` names an existing regular file under `base`.
bool FileExistsUnder(const std::filesystem::path& base, std::string_view text);

// The path as shown in logs and error.log lines: base + "/" + text with "/" separators.
std::string ShowRulePath(const std::filesystem::path& base, std::string_view text);

// Windows-style path pieces: the text up to (not including) the last "\", or "" when
// there is none; and the text after the last "\".
std::string FolderPart(std::string_view text);
std::string FileNamePart(std::string_view text);

// The name of an existing entry of `folder` that equals `name` ignoring case (the exact
// spelling first), or nothing.
std::optional<std::string> FindEntryNoCase(const std::filesystem::path& folder, const std::string& name);

}  // namespace velmo
