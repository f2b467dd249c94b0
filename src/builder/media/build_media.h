#pragma once
// The build thread's work: Execute runs BuildMedia (temporary folder, boot files from
// VELMO_1, the per-entry install loop), then the useful software, the Extra personal
// files, the inventory, the menus, the final copy from the temporary folder, .disk/info
// and the last step (the bootable step for a stick, mkisofs for an image), and ends with
// exactly one of OnUsbDone, OnIsoDone and OnFat32Abort.

#include <filesystem>

#include "catalogue/software.h"

namespace velmo {

class BuildJob;
class TargetVolume;

// What a build needs besides the thread's fields.
struct BuildSetup {
  // The stick (USB builds): th.target.Root is its Root(). Null for ISO builds.
  TargetVolume* volume = nullptr;
  // The catalogue lists: the menus look entries up in them; `derivates` are the
  // derivation templates of derived entries. Any may be null.
  const SoftwareList* antivirus = nullptr;
  const SoftwareList* utility = nullptr;
  const SoftwareList* linux = nullptr;
  const SoftwareList* windows = nullptr;
  const SoftwareList* extra = nullptr;
  const SoftwareList* derivates = nullptr;
};

// False only when an Extract refused a file over 4 GB for FAT32.
bool BuildMedia(BuildJob& th, const BuildSetup& setup);

// The whole build, on the calling thread (the window runs it on a thread of its own).
void Execute(BuildJob& th, const BuildSetup& setup);

// The bootable step of a stick: label VELMO, syslinux in VELMO/, its MBR and the active
// flag. True only when VELMO/ldlinux.sys is there afterwards.
bool MakeUsbBootable(BuildJob& th, TargetVolume& volume);

// The syslinux MBR boot code: mbr/mbr.bin of VELMO_1 (extracted into tools/), else the
// system's copy; empty when neither exists.
std::filesystem::path SyslinuxMbr(struct AppContext& ctx);

}  // namespace velmo
