#pragma once
// Fixture images made once per build folder under FixtureFolder(), after the live
// fixture whose kernel package they share; test programs that run at once are
// serialised by its lock file.
//  - The tool images of the boot matrix (tests/fixtures/make-tool-isos): memtest86+ as
//    Debian ships it, a Super GRUB2 Disk made by grub-mkrescue and a ShredOS of Debian's
//    kernel and a small initramfs, each named as its catalogue entry expects.
//  - A Debian Live image whose initrd is Debian's live-boot machinery built by
//    mkinitramfs (tests/fixtures/make-live-boot-iso; needs root).

#include <filesystem>
#include <string>

namespace velmo {

// The markers the Super GRUB2 Disk and ShredOS images print on the first serial port.
inline constexpr const char* kToolImageOk = "VELMO-TOOL-OK";
inline constexpr const char* kToolImageMissing = "VELMO-TOOL-MISSING";
// The marker the live system started by live-boot prints.
inline constexpr const char* kLiveBootOk = "VELMO-LIVE-BOOT-OK";

// The folder of the tool images, or an empty path with the reason in `error`.
std::filesystem::path ToolImagesFolder(std::string* error = nullptr);

// The folder holding debian-live-12.11.0-amd64-xfce.iso, or an empty path with the
// reason in `error`.
std::filesystem::path LiveBootFixtureFolder(std::string* error = nullptr);

}  // namespace velmo
