#pragma once
// The fixture "live" image shared by the rule tests and the end-to-end boots: made once
// per build folder by tests/fixtures/make-live-iso into VELMO_FIXTURE_DIR
// (${CMAKE_BINARY_DIR}/fixtures), which keeps the downloaded kernel package and the
// image between runs. Test programs that run at once are serialised with a lock file,
// so the image is made by one of them and reused by the others.
//
// The image: isolinux/{isolinux.bin,ldlinux.c32,isolinux.cfg}, casper/{vmlinuz,initrd},
// boot/grub/{grub.cfg,loopback.cfg}, .disk/info. It boots by itself (isolinux); its
// kernel prints kLiveFixtureMarker followed by /proc/cmdline on the first serial port
// and powers off.

#include <filesystem>
#include <string>

namespace velmo {

inline constexpr const char* kLiveFixtureMarker = "VELMO-FIXTURE-BOOTED cmdline=";

// The path of live.iso, or an empty path with the reason in `error` (no network for the
// first kernel download, a missing tool).
std::filesystem::path LiveFixtureIso(std::string* error = nullptr);

// The folder of the boot families' fixture images (tests/fixtures/make-family-isos:
// casper, live-boot, dracut, archiso), each named as its catalogue entry expects; an
// empty path with the reason in `error` when they could not be made.
std::filesystem::path FamilyFixtureFolder(std::string* error = nullptr);

// The folder the fixtures are made in.
std::filesystem::path FixtureFolder();

}  // namespace velmo
