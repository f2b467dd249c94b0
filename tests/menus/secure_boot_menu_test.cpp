// The Secure Boot guards of the GRUB 2 menus: after each kernel load inside an entry, a
// refused kernel (GRUB's "lockdown" set) shows the message and opens the menu again.

#include <gtest/gtest.h>

#include "menus/menus_fixture.h"
#include "menus/secure_boot_menu.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The eight lines expected after each guarded kernel load, at the load line's own indent. They
// test the load's exit status, and only when lockdown is "y" do they show the message, wait ten
// seconds and reopen the given menu.
std::vector<std::string> Guard(const std::string& indent, const std::string& menu) {
  return {indent + "if [ \"$?\" != \"0\" ]; then",
          indent + "  if [ \"$lockdown\" = \"y\" ]; then",
          indent +
              "    echo \"this image cannot boot with Secure Boot on: turn Secure Boot off or choose another "
              "entry\"",
          indent + "    echo \"Back to the menu...\"",
          indent + "    sleep 10",
          indent + "    configfile " + menu,
          indent + "  fi",
          indent + "fi"};
}

// Joins the blocks of lines in the order given.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SecureBootMenu, KernelLoadsInsideEntriesAreGuarded) {
  const std::string m = "/boot/grub/linux.cfg";
  // The cases cover these rules: a guard goes after linux but not after initrd; a tab indent
  // inside a nested if is copied; a chainloader of a file is guarded but "+1" is not; lines
  // outside any menuentry and back entries are left alone; entries inside a submenu are guarded.
  struct Case {
    const char* what;
    std::vector<std::string> in, out;
  } cases[] = {
      {"linux and initrd",
       {"menuentry \"  Live\" {", "    linux /live/vmlinuz quiet", "    initrd /live/initrd", "}"},
       Join({{"menuentry \"  Live\" {", "    linux /live/vmlinuz quiet"},
             Guard("    ", m),
             {"    initrd /live/initrd", "}"}})},
      {"tab indent, linuxefi, nested if",
       {"menuentry \"x\" {", "\tif true; then", "\t\tlinuxefi /k", "\tfi", "}"},
       Join({{"menuentry \"x\" {", "\tif true; then", "\t\tlinuxefi /k"}, Guard("\t\t", m), {"\tfi", "}"}})},
      {"chainloader of a file, not of a boot sector",
       {"menuentry \"a\" {", "  chainloader /efi/x.efi", "}", "menuentry \"b\" {", "  chainloader +1", "}"},
       Join({{"menuentry \"a\" {", "  chainloader /efi/x.efi"},
             Guard("  ", m),
             {"}", "menuentry \"b\" {", "  chainloader +1", "}"}})},
      {"outside an entry and back entries stay",
       {"linux /notinentry", "menuentry \"<== back\" {", "\t\tconfigfile /boot/grub/grub.cfg", "}"},
       {"linux /notinentry", "menuentry \"<== back\" {", "\t\tconfigfile /boot/grub/grub.cfg", "}"}},
      {"submenu",
       {"submenu \"More\" {", "  menuentry \"y\" {", "    linux /y", "  }", "}"},
       Join({{"submenu \"More\" {", "  menuentry \"y\" {", "    linux /y"}, Guard("    ", m), {"  }", "}"}})},
  };
  for (const Case& c : cases) {
    // The menu passed in becomes the configfile target of every guard.
    EXPECT_EQ(GuardKernelLoads(c.in, m), c.out) << c.what;
    // A second pass changes nothing.
    EXPECT_EQ(GuardKernelLoads(c.out, m), c.out) << c.what;
  }
}

class SecureBootMenuFiles : public MenusTest {};

TEST_F(SecureBootMenuFiles, EveryMenuOfBootGrubIsRewrittenAndOpensItselfAgain) {
  // grub.cfg holds only a configfile entry, the font is not a menu, and e2e/boot/grub lies outside
  // boot/grub, so none of these three should change.
  WriteText(stick() / "boot/grub/grub.cfg", "menuentry \" Linux\" {\r\n    configfile /boot/grub/linux.cfg\r\n}\r\n");
  WriteText(stick() / "boot/grub/linux.cfg", "menuentry \"  Live\" {\r\n    linux /l/vmlinuz\r\n}\r\n");
  WriteText(stick() / "boot/grub/s-lnx-1.cfg", "menuentry \"  Live\" {\r\n    linux /d/vmlinuz\r\n}\r\n");
  WriteText(stick() / "boot/grub/fonts/unicode.pf2", "font");
  WriteText(stick() / "e2e/boot/grub/grub.cfg", "menuentry \"own\" {\r\n    linux /own\r\n}\r\n");

  // The call returns the paths it rewrote, and only those.
  std::vector<fs::path> changed = GuardSecureBootMenus(*ctx, stick());
  EXPECT_EQ(changed, (std::vector<fs::path>{stick() / "boot/grub/linux.cfg", stick() / "boot/grub/s-lnx-1.cfg"}));
  // The guard in each file reopens that same file.
  EXPECT_EQ(Read("boot/grub/linux.cfg"), CrLf("menuentry \"  Live\" {\n    linux /l/vmlinuz\n" + [] {
              std::string t;
              for (const auto& l : Guard("    ", "/boot/grub/linux.cfg")) t += l + "\n";
              return t;
            }() + "}\n"));
  EXPECT_NE(Read("boot/grub/s-lnx-1.cfg").find("configfile /boot/grub/s-lnx-1.cfg"), std::string::npos);
  // The image's own configuration and other files are left alone.
  EXPECT_EQ(Read("e2e/boot/grub/grub.cfg"), "menuentry \"own\" {\r\n    linux /own\r\n}\r\n");
  EXPECT_EQ(Read("boot/grub/grub.cfg"), "menuentry \" Linux\" {\r\n    configfile /boot/grub/linux.cfg\r\n}\r\n");
  // A second run finds the guards already in place and rewrites nothing.
  EXPECT_TRUE(GuardSecureBootMenus(*ctx, stick()).empty());
}

}  // namespace
}  // namespace velmo
