// Needs installed programs: 7z

#include <gtest/gtest.h>

#include <set>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Members(const fs::path& archive) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadHidden;
  auto run = RunProcess({"7z", "l", "-ba", "-slt", archive.string()}, options);
  std::set<std::string> names;
  size_t at = 0;
  // Each entry in 7z's -slt listing has a "Path = name" line; the name starts after the
  // 7-character prefix and runs to the newline. If the last line has no newline, end is npos,
  // substr takes the rest, and the next find from npos ends the loop. -ba drops the banner, so
  // only entry blocks remain.
  while ((at = run.output.find("Path = ", at)) != std::string::npos) {
    size_t end = run.output.find('\n', at);
    names.insert(run.output.substr(at + 7, end - at - 7));
    at = end;
  }
  return names;
}

// The installed tools archive VELMO_1 must hold every boot file below, matched by exact member
// path as 7z reports it.
TEST(ToolsArchiveTest, LayoutHoldsTheBootFiles) {
  auto names = Members(fs::path(VELMO_HOME_DIR) / "VELMO_1");
  for (const char* path : {
           "menu.lst",
           "ISO/isolinux/isolinux.bin",
           "ISO/isolinux/ldlinux.c32",
           "ISO/isolinux/vesamenu.c32",
           "ISO/isolinux/libcom32.c32",
           "ISO/isolinux/libutil.c32",
           "ISO/isolinux/menu.c32",
           "ISO/isolinux/chain.c32",
           "ISO/isolinux/reboot.c32",
           "ISO/isolinux/poweroff.c32",
           "ISO/isolinux/memdisk",
           "ISO/isolinux/memtest86+x64.bin",
           "ISO/isolinux/memtest86+ia32.bin",
           "ISO/isolinux/copyng_VELMO",
           "ISO/isolinux/VELMO/isolinux.bin",
           "ISO/isolinux/VELMO/VELMO.png",
           "ISO/isolinux/VELMO/help.msg",
           "efi/boot/bootx64.efi",
           "efi/boot/bootia32.efi",
           "efi/boot/unicode.pf2",
           "efi/boot/VELMO.png",
           "efi/boot/refind_x64.efi",
           "efi/boot/Volume_x64.efi",
           "efi/boot/refind.conf",
           "efi/boot/drivers_x64/ext4_x64.efi",
           "efi/boot/icons/os_linux.png",
           "efi/GRUB2/bootx64.efi",
           "efi/GRUB2/grubx64.efi",
           "efi/GRUB2/bootia32.efi",
           "boot/grub/fonts/unicode.pf2",
           "mbr/mbr.bin",
           "_ISO_/BOOT",
       })
    EXPECT_TRUE(names.count(path)) << path;
  // Nothing that does not exist here, and no Windows programs.
  for (const auto& name : names) {
    // This is a substring test, so any member whose path merely contains ".exe" or "grub.cod",
    // even in a folder name, fails.
    EXPECT_EQ(name.find(".exe"), std::string::npos) << name;
    EXPECT_EQ(name.find("grub.cod"), std::string::npos) << name;
  }
}

// Extracts only four members into a temporary folder and checks their bytes rather than their
// names.
TEST(ToolsArchiveTest, PictureAndLoadersAreWhatTheyClaim) {
  TempDir out;
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  auto run =
      RunProcess({"7z", "x", "-y", "-o" + out.path().string(), (fs::path(VELMO_HOME_DIR) / "VELMO_1").string(),
                  "ISO/isolinux/VELMO/VELMO.png", "efi/GRUB2/bootx64.efi", "efi/GRUB2/bootia32.efi", "mbr/mbr.bin"},
                 options);
  ASSERT_TRUE(run.ok()) << run.output;
  // vesamenu shows a background of exactly 640x480 (PNG header: width, height at 16).
  auto png = ReadText(out.path() / "ISO/isolinux/VELMO/VELMO.png").value_or("");
  // PNG's IHDR width and height are big-endian 32-bit values at offsets 16 and 20, so 24 bytes are
  // needed before reading them. value_or("") turns a missing file into an empty string that fails
  // here.
  ASSERT_GT(png.size(), 24u);
  // Assembles four bytes most significant first. Each char is cast to unsigned char so bytes above
  // 0x7f are not sign-extended. For example, bytes 00 00 02 80 give 640.
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // Byte 0 of the PNG signature is not ASCII, so only bytes 1 to 3 are compared as text.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(be32(16), 640u);
  EXPECT_EQ(be32(20), 480u);
  // PE images for x86-64 (machine 0x8664) and IA-32 (0x14c).
  auto machine = [&](const char* file) {
    auto pe = ReadText(out.path() / file).value_or("");
    if (pe.size() < 0x40) return 0u;
    // The DOS header's field at 0x3c, read little-endian, gives the offset of the "PE\0\0"
    // signature. The machine field is the 16-bit little-endian value right after it. A short or
    // mismatched file returns 0, which fails both expectations.
    unsigned offset = static_cast<unsigned char>(pe[0x3c]) | (static_cast<unsigned char>(pe[0x3d]) << 8);
    // offset + 6 covers the 4-byte signature plus the 2-byte machine field.
    if (pe.size() < offset + 6 || pe.substr(offset, 4) != std::string("PE\0\0", 4)) return 0u;
    return static_cast<unsigned>(static_cast<unsigned char>(pe[offset + 4]) |
                                 (static_cast<unsigned char>(pe[offset + 5]) << 8));
  };
  EXPECT_EQ(machine("efi/GRUB2/bootx64.efi"), 0x8664u);
  EXPECT_EQ(machine("efi/GRUB2/bootia32.efi"), 0x14cu);
  // 440 bytes is the boot code area of an MBR sector, before the disk signature and partition
  // table.
  EXPECT_EQ(fs::file_size(out.path() / "mbr/mbr.bin"), 440u);
}

}  // namespace
}  // namespace velmo
