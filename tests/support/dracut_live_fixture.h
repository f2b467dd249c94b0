#pragma once
// A Fedora live image whose initrd is dracut's own dmsquash-live machinery
// (tests/fixtures/make-dracut-live-iso: dracut unpacked from Debian's dracut-core and
// dracut-live, Debian's kernel and modules), made once per build folder under
// FixtureFolder(), after the live fixture whose kernel package it shares; test programs
// that run at once are serialised by its lock file.

#include <filesystem>
#include <string>

namespace velmo {

// What the live system started by dmsquash-live prints on the first serial port: the
// first when the medium is on /run/initramfs/live and the root an overlay over the
// squashfs from it, the second (also from dracut's emergency hook) otherwise.
inline constexpr const char* kDracutLiveOk = "VELMO-DRACUT-LIVE-OK";
inline constexpr const char* kDracutLiveMissing = "VELMO-DRACUT-LIVE-MISSING";

// The folder holding Fedora-Workstation-Live-x86_64-42-1.1.iso, or an empty path with
// the reason in `error`.
std::filesystem::path DracutLiveFixtureFolder(std::string* error = nullptr);

}  // namespace velmo
