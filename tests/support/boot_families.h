#pragma once
// The boot families' fixture images (tests/fixtures/make-family-isos) and the catalogue
// entries that install them, and what the files of a menu line or a menu file boot.

#include <string>
#include <vector>

namespace velmo {

struct BootFamilyFixture {
  const char* family;  // as the fixture's initramfs reports it ("family=...")
  const char* id;      // the real catalogue entry
  const char* image;   // the fixture image, named as the entry expects
  bool converted;      // the entry opens a menu converted from the image's own
  bool uefi;           // the entry has a UEFI menu line
  bool in_iso;         // the entry has an ISO menu line
};

// Every family boots from the stick under BIOS, under OVMF where its entry has a UEFI
// line, and from an ISO image where its entry has an ISO line (an ISO image does not
// carry the stick's label, which the dracut, archiso, anaconda and alpine lines name or
// need).
// clang-format off
inline constexpr BootFamilyFixture kBootFamilies[] = {
    {"casper", "s-lnx-UBU-2404-01", "ubuntu-24.04.3-desktop-amd64.iso", false, true, true},
    {"live-boot", "s-lnx-DEB-1208-01", "debian-live-12.11.0-amd64-xfce.iso", false, true, true},
    {"dracut", "s-lnx-FWS-0042-01", "Fedora-Workstation-Live-x86_64-42-1.1.iso", true, true, false},
    {"archiso", "s-lnx-ARC-2025-01", "archlinux-2025.12.01-x86_64.iso", false, true, false},
    {"anaconda", "s-lnx-ALM-0900-01", "AlmaLinux-9.6-x86_64-boot.iso", false, true, false},
    {"antiX", "s-lnx-MXL-0023-01", "MX-23.6_x64.iso", false, true, true},
    {"porteus", "s-lnx-POR-0501-01", "Porteus-XFCE-v5.01-x86_64.iso", false, false, true},
    {"slackware", "s-lnx-SLK-0150-01", "slackware64-live-xfce-1.8.1.iso", false, true, true},
    {"puppy", "s-lnx-PUP-1000-01", "BookwormPup64_10.0.10.iso", false, true, true},
    {"tinycore", "s-lnx-TCL-1600-01", "CorePure64-16.0.iso", false, true, true},
    {"alpine", "s-lnx-ALP-0322-01", "alpine-standard-3.22.2-x86_64.iso", false, true, false},
};
// clang-format on

// The files a rule's menu line boots (`name` PathMenuUSB, PathMenuISO or PathMenuEFI,
// `value` its text): the kernel, every initrd, a menu file it chains, a loader.
std::vector<std::string> BootedPaths(const std::string& name, const std::string& value);

// The files the lines of a syslinux or GRUB menu file load: kernels, initrds, chained
// menu files and loaders ("kernel", "linux", "linuxefi", "initrd", "initrdefi",
// "append initrd=", "configfile", "chainloader"; paths that begin with "/").
std::vector<std::string> MenuFilePaths(const std::string& menu);

// The position of the entry titled `name` among the lines of a menu that begin with
// `item` ("\nlabel Boot from ", "menuentry \""); -1 when it is not there.
int MenuIndex(const std::string& menu, const std::string& item, const std::string& name);

}  // namespace velmo
