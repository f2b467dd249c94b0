/*
 * Supplies the lines that frame the UEFI GRUB main menu, taken either from an enciphered template
 * file or from the built-in head and tail lists. LoadGrubTemplate reads the stored file line by
 * line and deciphers each line with the key that GrubTemplateKey reads from the settings. It then
 * drops one extra leading character and puts lines into the head until a "[...]" marker line, and
 * into the tail after it. EncipherGrubTemplate writes lines in the stored form that
 * LoadGrubTemplate reads. When the file cannot be read, the built-in lists are used and from_file
 * stays false.
 */
#include "menus/grub_template.h"

#include "app/context.h"
#include "app/settings.h"
#include "catalogue/cipher.h"
#include "menus/menu_build.h"
#include "menus/menu_text.h"
#include "platform/files.h"

namespace velmo {

// When the setting is absent, kDefaultGrubTemplateKey is returned, so a template enciphered under
// that default loads without any entry in the settings.
std::string GrubTemplateKey(const Settings& settings) {
  return settings.ReadString(kGrubTemplateKeySection, kGrubTemplateKeyName, kDefaultGrubTemplateKey);
}

// The lines are returned in order as grub.cfg text, with the program title spliced into one echo
// line. The head sets defaults and switches to a graphical terminal when the font loads. It picks
// colours by whether the background image loads. It then offers an EFI shell entry only where its
// file exists: both shells on an unknown platform, otherwise the 64-bit shell for an x86_64 CPU
// and the 32-bit shell for any other CPU.
std::vector<std::string> BuiltInGrubHead() {
  const std::string title = kProgramTitle;
  return {
      "set default=\"0\"",
      "set timeout=\"30\"",
      "set hidden_timeout_quiet=false",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one menu line, split for length
      "set default_settings=\"edd=off load_ramdisk=1 prompt_ramdisk=0 rw vga=normal loglevel=9 max_loop=256 "
      "vmalloc=384MiB\"",
      "",
      "if loadfont /EFI/boot/unicode.pf2; then",
      "  set gfxmode=auto",
      "  insmod efi_gop",
      "  insmod efi_uga",
      "  insmod gfxterm",
      "  insmod png",
      "  terminal_output gfxterm",
      "fi",
      "",
      "  set menu_color_normal=white/black",
      "  set menu_color_highlight=black/light-gray",
      "",
      "if background_image /EFI/boot/VELMO.png; then",
      "  set font=/boot/grub/fonts/unicode.pf2",
      "  set color_normal=white/black",
      "  set color_highlight=black/white",
      "else",
      "  set color_normal=cyan/blue",
      "  set color_highlight=white/blue",
      "fi",
      "",
      "",
      "echo    ' Boot menu built with " + title + " ...'",
      "sleep 2",
      "echo    ' Loading Grub Platform ...'  ",
      "sleep 1",
      "",
      // The EFI shells are offered only where the stick carries them (Debian ships none).
      "if [ \"$grub_platform\" = \"\" ]; then",
      "\techo \" .. unknown GRUB platform ..\"",
      "\tsleep 1",
      "\tif [ -f /shellia32.efi ]; then",
      "\tmenuentry \"  Shell EFI 32\" {",
      "    echo \" .. starting EFI shell 32 bit\"",
      "    chainloader /shellia32.efi",
      "\tsleep 1",
      "\t}",
      "\tfi",
      "\tif [ -f /shellx64.efi ]; then",
      "\tmenuentry \"  Shell EFI 64\" {",
      "\techo \" .. starting EFI shell 64 bit\"",
      "\tchainloader /shellx64.efi",
      "\tsleep 1",
      "\t}",
      "\tfi",
      "else",
      "\tif [ \"$grub_platform\" = \"pc\" ]; then",
      "\t\techo \" PC GRUB platform found\"",
      "\t\tsleep 1",
      "\telse",
      "\t\techo \" EFI GRUB platform found\"",
      "\t\tsleep 1",
      "\tfi",
      "# if cpuid -l; then",
      "  if [ \"${grub_cpu}\" == \"x86_64\" ]; then",
      "\t\tif [ -f /shellx64.efi ]; then",
      "\t\tmenuentry \"  Shell EFI 64\" {",
      "\t\techo \" .. starting EFI shell 64 bit\"",
      "\t\tchainloader /shellx64.efi",
      "\t\tsleep 1",
      "\t\t}",
      "\t\tfi",
      "\telse",
      "\t\tif [ -f /shellia32.efi ]; then",
      "\t\tmenuentry \"  Shell EFI 32\" {",
      "\t\techo \" .. starting EFI shell 32 bit\"",
      "\t\tchainloader /shellia32.efi",
      "\t\tsleep 1",
      "\t\t}",
      "\t\tfi",
      "\tfi",
      "fi",
      "",
  };
}

// Ends the menu with shutdown, restart and first-disk entries. Under EFI the first-disk entry
// takes the disk part of $root (root "hd1,gpt2" gives velmo_self "hd1", which is then skipped). It
// tries disks hd0 to hd7, twelve loader paths and partitions 1 to 8, and boots the first file
// found. With no match, exit leaves GRUB. On other platforms it chains the boot sector of (hd0,1).
std::vector<std::string> BuiltInGrubTail() {
  return {
      "menuentry \"  System shutdown\" {",
      "    echo \"System shutting down...\"",
      "    halt",
      "}",
      "",
      "menuentry \"  System restart\" {",
      "    echo \"System rebooting...\"",
      "    reboot",
      "}",
      "",
      "menuentry \"  Boot from first hard disk\" {",
      "    echo \"Booting from first hard disk...\"",
      // A UEFI GRUB cannot chain a boot sector. It starts the EFI loader of the first
      // disk other than the one it runs from (the removable-media path first, then the
      // loaders systems install under their own names); with none, leaving GRUB hands
      // the boot back to the firmware, which goes on with its next boot device.
      "    if [ \"$grub_platform\" = \"efi\" ]; then",
      "        regexp --set=1:velmo_self '^([^,]*)' \"$root\"",
      "        for velmo_disk in hd0 hd1 hd2 hd3 hd4 hd5 hd6 hd7; do",
      "            if [ \"$velmo_disk\" != \"$velmo_self\" ]; then",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one menu line, split for length
      "                for velmo_efi in /EFI/BOOT/BOOTX64.EFI /EFI/Microsoft/Boot/bootmgfw.efi "
      "/EFI/debian/shimx64.efi /EFI/ubuntu/shimx64.efi /EFI/fedora/shimx64.efi /EFI/opensuse/shim.efi "
      "/EFI/centos/shimx64.efi /EFI/redhat/shimx64.efi /EFI/debian/grubx64.efi /EFI/ubuntu/grubx64.efi "
      "/EFI/arch/grubx64.efi /EFI/systemd/systemd-bootx64.efi; do",
      "                    for velmo_part in 1 2 3 4 5 6 7 8; do",
      "                        if [ -f \"($velmo_disk,$velmo_part)$velmo_efi\" ]; then",
      "                            echo \"Starting ($velmo_disk,$velmo_part)$velmo_efi\"",
      "                            set root=\"$velmo_disk,$velmo_part\"",
      "                            chainloader \"$velmo_efi\"",
      "                            boot",
      "                        fi",
      "                    done",
      "                done",
      "            fi",
      "        done",
      "        exit",
      "    fi",
      "    set root=(hd0,1)",
      "    chainloader +1",
      "}",
  };
}

// Without a readable file, the built-in lists are returned. Otherwise each non-blank stored line
// is deciphered and loses its first character. A deciphered line that trims to "[...]" switches to
// the tail and is itself dropped, and any later marker line is dropped the same way.
GrubTemplate LoadGrubTemplate(const std::filesystem::path& cod_file, const std::string& key) {
  GrubTemplate t;
  std::optional<std::vector<std::string>> stored = ReadTextLines(cod_file);
  if (!stored) {
    t.head = BuiltInGrubHead();
    t.tail = BuiltInGrubTail();
    return t;
  }
  t.from_file = true;
  const Cipher cipher(key);
  bool in_tail = false;
  for (const std::string& line : *stored) {
    // Blank stored lines are skipped before deciphering, so they never reach head or tail.
    if (menus::Trim(line).empty()) continue;
    std::string plain = cipher.Decipher(line);
    // This removes the "#" that EncipherGrubTemplate puts in front, which keeps the plain line's
    // leading blanks through the cipher: a stored "#  set x" comes back as "  set x".
    if (!plain.empty()) plain.erase(0, 1);
    if (menus::Trim(plain) == "[...]") {
      in_tail = true;
      continue;
    }
    (in_tail ? t.tail : t.head).push_back(std::move(plain));
  }
  return t;
}

// Every line gets "#" in front before enciphering, matching the character LoadGrubTemplate drops,
// and CR LF follows every line, the last included.
std::string EncipherGrubTemplate(const std::vector<std::string>& lines, const std::string& key) {
  const Cipher cipher(key);
  std::string out;
  for (const std::string& line : lines) {
    out += cipher.Encipher("#" + line);
    out += "\r\n";
  }
  return out;
}

}  // namespace velmo
