#pragma once
// The self-tests of "Create USB" on either kind of target: on a mounted volume they are
// the tool runner's SyslinuxTest and TargetFileTest; on a stick image the same steps
// run through mtools.

namespace velmo {

struct AppContext;
class TargetVolume;

// syslinux's boot code into efi/ of the target; passes when efi/ldlinux.sys is there.
bool SyslinuxTestOn(AppContext& ctx, TargetVolume& volume);
// Copies menu.lst to the root and deletes it; writes test_velmo.ini, changes it, reads
// it back and deletes it.
bool TargetFileTestOn(AppContext& ctx, TargetVolume& volume);

}  // namespace velmo
