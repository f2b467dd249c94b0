#pragma once
// The rule commands that derive a menu from the boot configuration an image brings
// along: MenuEuristico (isolinux/syslinux -> GRUB2, only for builds with UEFI menus on a
// target that is not NTFS) and MenuGrub2ToSyslinux (GRUB2 -> syslinux). Both take F0,
// the source configuration, and F1, the file to write, under the build base; a path
// that would leave the base is refused with an error.log line and nothing is written.

namespace velmo {

class RuleCommandTable;

// Registers both commands in `table` (again is harmless: the handlers are replaced).
void RegisterMenuRuleCommands(RuleCommandTable& table);

}  // namespace velmo
