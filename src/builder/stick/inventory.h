#pragma once
// The inventory a stick carries in its folder VELMO: software.xml (one "software"
// element per installed image, in installation order, with the menu rules of the
// image), its copy software.xml.back, and _uninstall (the folders and files each image
// put there, with the number of images that use them).
//
// `root` is always a local folder: the mount point, or for an image target the scratch
// root of its TargetVolume (the caller commits it back).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/software.h"

namespace velmo {

class BuildJob;
struct AppContext;

std::filesystem::path InventoryFile(const std::filesystem::path& root);
std::filesystem::path UninstallFile(const std::filesystem::path& root);

// How a stick's inventory reads. A software.xml that cannot be read (or is not an
// inventory) is never written over with a fresh one: its copy software.xml.back stands
// in for it, and when the copy cannot be read either, nothing may be written.
enum class InventoryCheck { Missing, Good, CopyUsed, Damaged };
InventoryCheck CheckInventory(const std::filesystem::path& root);
// As CheckInventory; with CopyUsed the copy is also put in place of the damaged file.
InventoryCheck RepairInventory(const std::filesystem::path& root);

// The ID attribute of every "software" element of root/VELMO/software.xml (of its copy
// when the file cannot be read), in order; empty when neither can be read.
std::vector<std::string> ReadInstalledIds(const std::filesystem::path& root);

// After the rules of a USB build: every entry of th.lists.Main that software.xml does not
// list yet gets its element, with the menu rules (own rules, then for a derived entry
// those of its templates in `templates`) and their place-holders filled in. Saves the
// file and its ".back" copy.
void UpdateInventory(BuildJob& th, const std::filesystem::path& root, const SoftwareList& templates);

// Removes the first element whose ID equals `id`; saves the file and its copy. False
// when the file cannot be read or written.
bool RemoveFromInventory(AppContext& ctx, const std::filesystem::path& root, const std::string& id);

// The menu-rule text of an inventory element with the build's place-holders replaced
// (pure; exposed for tests).
std::string FillInventoryRule(const std::string& arguments, const Software& entry, const std::string& extraction);

// The extraction folder a derived entry uses on a stick: field 1 of a "|"-separated
// DirEstrazione, else the whole value.
std::string UsbExtractionFolder(const Software& entry);

// A path text read from a stick ("VELMO\x", "/casper") as a path relative to its root,
// or nothing when it would leave the root (a "..", a drive, nothing at all).
std::optional<std::string> ConfinedRelative(const std::string& text);

}  // namespace velmo
