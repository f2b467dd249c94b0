#pragma once
// The person's own entries: Extra entries (CFG/QIX_EXT.xml), Windows copies (elements of
// CFG/iso_loaded.xml that become list entries at every load of the Windows page) and
// Useful software (CFG/QIX_SOF_my.xml). Every file is read and written whole, enciphered
// under the catalogue key; every writer answers with a clash code.
//
// Identifiers are unique within their file: entries are selected, merged and deleted by
// ID, so a drawn or counted number that is already taken is replaced by the next free one.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/software.h"

namespace velmo {

struct AppContext;

// The result of every writer: 0 saved, 1 the name is already used, 2 the image (or
// program file) name is already used. kNotWritten: the file is damaged or could not be
// written (the person has been told; the file is left as it was).
enum ClashCode : int { kSaved = 0, kNameUsed = 1, kImageNameUsed = 2, kNotWritten = 3 };

// The six generic boot modes of an Extra entry without derivate, in ComboMode's order.
enum class BootMode : int { kGrub = 0, kGrubInRam = 1, kMemdisk = 2, kMemdiskRaw = 3, kAutomenuIso = 4, kEfiFile = 5 };
inline constexpr int kBootModes = 6;
// The items of ComboMode.
extern const char* const kBootModeItems[kBootModes];
// The modes whose menu lines start GRUB4DOS (grub.exe), which this program does not
// carry: selectable, with a warning; a build fails such an entry.
bool NeedsGrub4dos(BootMode mode);
// True when one of the entry's menu rules starts grub.exe (the GRUB4DOS modes).
bool EntryNeedsGrub4dos(const Software& entry);

// What the Extra dialog adds to the entry it saves.
struct ExtraChoice {
  bool derivate_on = true;    // RadioDerivata
  bool type_enabled = false;  // CheckType
  BootMode mode = BootMode::kGrub;
};

// Where an Extra writer takes the time of the folder name and the random part of an ID.
struct EntryStamp {
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  std::function<int()> random;  // 1..100; empty: a random device
  int Draw() const;
};

// The stored menu-rule templates ("name_software" and "name_iso" stay in the text).
namespace extra_templates {
extern const char* const kG0;
extern const char* const kG1;
extern const char* const kM0;
extern const char* const kM1;
extern const char* const kAutomenuAdded;
extern const char* const kAutomenuModified;
extern const char* const kE;
}  // namespace extra_templates

// "DirEstrazione" of a new entry: the first three characters of the name (of the
// derivate name when the name is shorter) and the local time "yyyymmddhhnnss".
// Characters a folder name cannot hold become "_".
std::string ExtraFolderName(const std::string& name, const std::string& derivate,
                            std::chrono::system_clock::time_point now);
// The rules of an Extra entry in stored order: DirEstrazione, the boot-mode rules (no
// derivate only) and Uninstall. `modification` chooses the Automenu title of a rewrite.
std::vector<Rule> ExtraRules(const Software& entry, const ExtraChoice& choice, bool modification);
// The boot mode ComboMode shows for an entry without derivate (the last matching rule
// ending wins); kGrub when none matches.
BootMode DetectBootMode(const Software& entry);

// AddExtraEntry: appends the entry to QIX_EXT.xml; on kSaved the entry's ID and
// DirEstrazione are the ones written. Only the name is checked against the file.
ClashCode AddExtraEntry(AppContext& ctx, Software& entry, const ExtraChoice& choice, const EntryStamp& stamp = {});
// ModifyExtraEntry: rewrites the element with the entry's ID (keeping ID and
// DirEstrazione) at the end of the file; the name and the image name are checked against
// every other element.
ClashCode ModifyExtraEntry(AppContext& ctx, const Software& entry, const ExtraChoice& choice);

// AddUsefulEntry: appends the program to QIX_SOF_my.xml; the name and the program file
// name are checked. On kSaved the entry's ID is the one written.
ClashCode AddUsefulEntry(AppContext& ctx, Software& entry);

// The base part B of a Windows ID: 16 characters for "s-win-XP..." IDs, else 17.
std::string WindowsBaseId(const std::string& id);
// True for an ID of a Windows copy: it begins with "s-win" and its fifth "-" piece has
// exactly three characters.
bool IsWindowsCopyId(const std::string& id);
// CheckWindowsNames: the name and the image name against the Windows catalogue.
ClashCode CheckWindowsNames(AppContext& ctx, const Software& entry);
// StoreWindowsCopy: the copy's element in iso_loaded.xml; sets the entry's ID to the
// copy's. False when the file could not be written.
bool StoreWindowsCopy(AppContext& ctx, Software& entry);
// IsImageAssigned: some element of iso_loaded.xml names exactly this image file.
bool IsImageAssigned(AppContext& ctx, const std::string& path);
// LoadWindowsCopies: a clone of its catalogue entry for every copy in iso_loaded.xml,
// appended to the Windows page's list (before MergeIsoLoaded gives each its own texts).
void LoadWindowsCopies(AppContext& ctx, SoftwareList& windows);

// RemoveUserEntry: removes the first element with the ID from the file (deleting the
// file when none is left) and marks it in CFG/uninstalled.ini. True when removed.
bool RemoveUserEntry(AppContext& ctx, const std::filesystem::path& file, const std::string& id);
// The marker RemoveUserEntry leaves.
std::filesystem::path UninstalledIni(const AppContext& ctx);

}  // namespace velmo
