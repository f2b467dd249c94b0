// The BIOS menu writers, compared whole against the texts they must produce.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/settings.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/cipher.h"
#include "catalogue/enciphered_file.h"
#include "menus/menus_fixture.h"
#include "menus/syslinux_check.h"
#include "menus/syslinux_menu.h"
#include "menus/tools_menu.h"
#include "menus/update_menu.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The Back entry that each USB submenu carries twice, once under its title row and once just above
// the reboot entry; it returns to the main menu, syslinux.cfg.
const std::string kBackUsb = "#boot torna indietro\nlabel <==Back\nkernel /vesamenu.c32\nAPPEND /syslinux.cfg\n";
// The ISO form of the Back entry points at isolinux.cfg, because an ISO build writes its main menu
// under that name instead of syslinux.cfg.
const std::string kBackIso = "#boot torna indietro\nlabel <==Back\nkernel /vesamenu.c32\nAPPEND /isolinux.cfg\n";
// The reboot entry comes after the last category or Back entry in the main menu and in every
// submenu expected here.
const std::string kReboot = "#reboot\nlabel Reboot\nmenu label ^Reboot\n      KERNEL /reboot.c32\n#\n";
// Every expected file ends with this line, after the reboot entry.
const std::string kClosing = "F1 VELMO/help.msg\n";

std::string SubMenuTop(const std::string& title, const std::string& back) {
  // A submenu opens with the shared header, then a disabled "label -" row that shows the title,
  // such as "Linux:", then the Back entry and a lone "#".
  return ExpectedSyslinuxHeader() + "label -\nMENU LABEL " + title + "\nMENU DISABLE\n" + back + "#\n";
}

// `first_hard_disk`: hd1 on the stick (the stick itself is hd0), hd0 on the ISO (a CD is
// no hard disk).
std::string MainMenuTop(const std::string& timeout, const std::string& first_hard_disk = "hd1") {
  // The default entry chains the first hard disk with a timeout in tenths, and the Tools entry is
  // expected even when no tool is catalogued (see the empty tools.cfg below). Category entries and
  // the reboot entry follow after it.
  return ExpectedSyslinuxHeader() +
         "#boot da disco fisso \n"
         "label 0\n"
         "menu label  Boot from ^HD (default)\n"
         "MENU DEFAULT\n"
         "    kernel /chain.c32\n"
         "    APPEND " +
         first_hard_disk +
         " 0\n"
         "timeout " +
         timeout +
         "\n"
         "#\n"
         "label Menu tools\n"
         "Menu label Menu ^Tools\n"
         "MENU INDENT 1\n"
         "    kernel /vesamenu.c32\n"
         "    APPEND /VELMO/tools.cfg\n"
         "TEXT HELP\n"
         "        Test RAM, Test Disk, Test Hardware, Recovery and more...\n"
         "ENDTEXT\n"
         "#\n";
}

// Gets the fixture's catalogue lists, `build`, the stick and home folders, the fake ui and the
// Read/CrLf helpers.
class SyslinuxMenuTest : public MenusTest {};

// Shows how a PathMenuUSB rule turns into an entry. Its first part is the name, with name_software
// replaced by the software's name. The second part is the kernel line. With three parts the last
// becomes "APPEND ...". With four, the middle part gets a line of its own. With two, there is no
// APPEND line.
TEST_F(SyslinuxMenuTest, UsbBuildWithOnlyLinuxEntriesWritesMainToolsAndLinuxMenus) {
  Add(linux, "lnx-a", "Alpha Live", kLinuxCatalogue);
  Add(linux, "lnx-b", "Hiren's Rescue", kLinuxCatalogue);
  Add(linux, "lnx-c", "Memtest", kLinuxCatalogue);
  // lnx-a has an empty rule before its real one, and its menu still shows a single Alpha entry,
  // built from the non-empty rule.
  WriteInventory({
      {"lnx-a",
       "QIX_LNX.xml",
       "",
       "",
       {{"PathMenuUSB", ""},
        {"PathMenuUSB", "name_software (64 bit)|kernel /alpha/vmlinuz|initrd=/alpha/initrd.gz boot=live"}}},
      {"lnx-b",
       "QIX_LNX.xml",
       "",
       "",
       {{"PathMenuUSB", "Hiren's Rescue|kernel /hbcd/vmlinuz|initrd /hbcd/initrd.img|quiet splash"}}},
      {"lnx-c", "QIX_LNX.xml", "", "", {{"PathMenuUSB", "Memtest|kernel /memtest/memtest.bin"}}},
  });

  // Only the Linux catalogue has entries, so the main menu lists Tools and Linux and no other
  // category.
  ASSERT_TRUE(BuildSyslinuxMenu(build));

  // The files are compared after CrLf, so every written line must end in CR LF.
  EXPECT_EQ(Read("syslinux.cfg"), CrLf(MainMenuTop("400") +
                                       "label Menu Linux\n"
                                       "Menu label Menu ^Linux\n"
                                       "MENU INDENT 1\n"
                                       "    kernel /vesamenu.c32\n"
                                       "    APPEND /VELMO/linux.cfg\n"
                                       "TEXT HELP\n"
                                       "        Linux lives and more...\n"
                                       "ENDTEXT\n"
                                       "#\n" +
                                       kReboot + kClosing));
  // Each entry is "#boot di <name>", "label Boot from <name>" and a menu label with ^ before the
  // first letter as hotkey, followed by the kernel lines and a help block. The entries keep the
  // order in which they were added.
  EXPECT_EQ(Read("VELMO/linux.cfg"), CrLf(SubMenuTop("Linux:", kBackUsb) +
                                          "#boot di Alpha Live (64 bit)\n"
                                          "label Boot from Alpha Live (64 bit)\n"
                                          "menu label Boot from ^Alpha Live (64 bit)\n"
                                          "MENU INDENT 1\n"
                                          "    kernel /alpha/vmlinuz\n"
                                          "    APPEND initrd=/alpha/initrd.gz boot=live\n"
                                          "TEXT HELP\n"
                                          "        Help of Alpha Live\n"
                                          "ENDTEXT\n"
                                          "#\n"
                                          "#boot di Hiren's Rescue\n"
                                          "label Boot from Hiren's Rescue\n"
                                          "menu label Boot from ^Hiren's Rescue\n"
                                          "MENU INDENT 1\n"
                                          "    kernel /hbcd/vmlinuz\n"
                                          "    initrd /hbcd/initrd.img\n"
                                          "    APPEND quiet splash\n"
                                          "TEXT HELP\n"
                                          "        Help of Hiren's Rescue\n"
                                          "ENDTEXT\n"
                                          "#\n"
                                          "#boot di Memtest\n"
                                          "label Boot from Memtest\n"
                                          "menu label Boot from ^Memtest\n"
                                          "MENU INDENT 1\n"
                                          "    kernel /memtest/memtest.bin\n"
                                          "TEXT HELP\n"
                                          "        Help of Memtest\n"
                                          "ENDTEXT\n"
                                          "#\n" +
                                          kBackUsb + kReboot + kClosing));
  // With no tools catalogue, tools.cfg holds only its title block, a second Back entry, reboot and
  // the closing line.
  EXPECT_EQ(Read("VELMO/tools.cfg"), CrLf(SubMenuTop("Tools:", kBackUsb) + kBackUsb + kReboot + kClosing));

  std::vector<std::string> files;
  // Only menus that have entries get a file: the folder holds exactly the two menus plus the
  // inventory, software.xml.
  for (const auto& e : fs::directory_iterator(stick() / "VELMO")) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"linux.cfg", "software.xml", "tools.cfg"}));
  // A plain build writes nothing into the home CFG folder under this name.
  EXPECT_FALSE(fs::exists(home() / "CFG" / kVociMenuFile));
  for (const char* f : {"syslinux.cfg", "VELMO/tools.cfg", "VELMO/linux.cfg"})
    EXPECT_EQ(SyslinuxProblems(stick(), f), std::vector<std::string>{});
  EXPECT_EQ(ui.status_label, "...menu syslinux built...");
}

// The setting is in seconds ("Set timeout, in seconds, for boot ..."); syslinux's timeout
// line counts tenths.
TEST_F(SyslinuxMenuTest, TimeoutFollowsTheSettingsOfTheBuildKind) {
  struct Case {
    const char* ini;
    const char* mode;
    // MenuTimeout turns the setting's seconds into tenths, so the fixture's default of 400 seconds
    // comes out as 4000.
    long long expected;  // tenths of a second
  } cases[] = {
      {"", "USB", 4000},
      {"[USB]\nTimeoutUseUSB=0\nTimeoutUSB=50\n", "USB", 0},
      {"[USB]\nTimeoutUseUSB=1\nTimeoutUSB=50\n", "USB", 500},
      {"[USB]\nTimeoutUseUSB=0\n[ISO]\nTimeoutISO=70\n", "ISO", 700},
      {"[ISO]\nTimeoutISO=10\n", "ISO", 100},
      {"[ISO]\nTimeoutUseISO=0\n", "ISO", 0},
      {"[ISO]\nTimeoutISO=-5\n", "ISO", 0},
  };
  for (const Case& c : cases) {
    // The ini file is rewritten for every case, so no earlier case leaks into the next; the
    // streamed ini text and mode name the failing case.
    WriteText(home() / "CFG" / "VELMO.ini", c.ini);
    EXPECT_EQ(MenuTimeout(ctx->settings, c.mode), c.expected) << c.ini << c.mode;
  }
  WriteText(home() / "CFG" / "VELMO.ini", "[USB]\nTimeoutUseUSB=0\n");
  // With the switch off the timeout is 0, and the main menu's timeout line reads "timeout 0".
  build.timeout = MenuTimeout(ctx->settings, "USB");
  ASSERT_TRUE(BuildSyslinuxMenu(build));
  EXPECT_EQ(Read("syslinux.cfg"), CrLf(MainMenuTop("0") + kReboot + kClosing));

  // 10 seconds on the ISO: its first menu, isolinux.cfg, counts down from 10.0 on its
  // default entry, "Boot from HD" (MENU DEFAULT: the separator above it is the first row).
  WriteText(home() / "CFG" / "VELMO.ini", "[ISO]\nTimeoutISO=10\n");
  // Switching the mode changes both the file name (isolinux.cfg) and the disk that Boot from HD
  // chains (hd0).
  build.build_mode = "ISO";
  build.timeout = MenuTimeout(ctx->settings, "ISO");
  ASSERT_TRUE(BuildSyslinuxMenu(build));
  EXPECT_EQ(Read("isolinux.cfg"), CrLf(MainMenuTop("100", "hd0") + kReboot + kClosing));
}

// Tools come from a catalogue where each rule value is enciphered on its own with CipherText and
// the whole document is enciphered again on writing, both with ctx->catalogue_key. BuildToolsMenu
// must undo both layers with that same key.
TEST_F(SyslinuxMenuTest, ToolsMenuComesFromTheEncipheredToolsCatalogue) {
  // A fixed key keeps the test repeatable; what matters is that the writer and the reader use the
  // same key.
  ctx->catalogue_key = "0123456789abcdef";
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("tools");
  auto add_tool = [&](const char* name, const std::vector<std::pair<const char*, const char*>>& values) {
    pugi::xml_node tool = root.append_child("tool");
    tool.append_attribute("name") = name;
    pugi::xml_node rules = tool.append_child("regole");
    for (auto [kind, value] : values) {
      pugi::xml_node v = rules.append_child("regola");
      v.append_attribute("name") = kind;
      v.text() = CipherText(value, ctx->catalogue_key).c_str();
    }
  };
  // Memtest86+ has two TextHelp rules, and the expected help is "Test RAM", so the later rule
  // wins.
  add_tool("Memtest86+", {{"PathMenuUSB", "kernel /boot/memtest.bin|quiet"},
                          {"PathMenuISO", "kernel /iso/memtest.bin|quiet"},
                          {"TextHelp", "old help"},
                          {"TextHelp", "Test RAM"}});
  add_tool("TestDisk/PhotoRec/LiloPwd",
           {{"PathMenuUSB", "kernel /boot/td/vmlinuz|initrd=/boot/td/initrd.gz quiet@crlfIPAPPEND 1"},
            {"TextHelp", "Recover files"}});
  ASSERT_TRUE(WriteEncipheredDocument(home() / "CFG" / kToolsCatalogue, doc, ctx->catalogue_key));

  ASSERT_TRUE(BuildToolsMenu(build));
  // Tool entries use "LABEL <name>" and "MENU LABEL <name>" without "Boot from". Only the TestDisk
  // entry gets a ^ hotkey in its menu label.
  EXPECT_EQ(Read("VELMO/tools.cfg"), CrLf(SubMenuTop("Tools:", kBackUsb) +
                                          "#boot di Memtest86+\n"
                                          "LABEL Memtest86+\n"
                                          "MENU LABEL Memtest86+\n"
                                          "MENU INDENT 1\n"
                                          "    kernel /boot/memtest.bin\n"
                                          "    APPEND quiet\n"
                                          "TEXT HELP\n"
                                          "        Test RAM\n"
                                          "ENDTEXT\n"
                                          "#\n"
                                          "#boot di TestDisk/PhotoRec/LiloPwd\n"
                                          "LABEL TestDisk/PhotoRec/LiloPwd\n"
                                          "MENU LABEL ^TestDisk/PhotoRec/LiloPwd\n"
                                          "MENU INDENT 1\n"
                                          "    kernel /boot/td/vmlinuz\n"
                                          "    APPEND initrd=/boot/td/initrd.gz quiet\n"
                                          "    IPAPPEND 1\n"
                                          "TEXT HELP\n"
                                          "        Recover files\n"
                                          "ENDTEXT\n"
                                          "#\n" +
                                          kBackUsb + kReboot + kClosing));

  build.build_mode = "ISO";
  // The ISO build reads the PathMenuISO rules instead. TestDisk has no such rule, so it is left
  // out entirely, and the Back entry points at isolinux.cfg.
  ASSERT_TRUE(BuildToolsMenu(build));
  std::string iso = Read("VELMO/tools.cfg");
  EXPECT_NE(iso.find("    kernel /iso/memtest.bin\r\n"), std::string::npos);
  EXPECT_EQ(iso.find("TestDisk"), std::string::npos);  // it has no ISO line
  EXPECT_NE(iso.find("APPEND /isolinux.cfg"), std::string::npos);
}

// On USB, a rule whose third part is a path to an automenu .cfg may appear only once per menu. The
// second software with the same rule is dropped whole, help text included, not merely
// de-duplicated.
TEST_F(SyslinuxMenuTest, OnlyTheFirstEntryWithAnAutomaticFolderMenuGetsIt) {
  Add(utility, "uti-1", "First", kUtilityCatalogue);
  Add(utility, "uti-2", "Second", kUtilityCatalogue);
  const std::string automenu = "Automenu USB folder|kernel /vesamenu.c32|/_ISO_/automenu.cfg";
  WriteInventory({{"uti-1", "QIX_UTI.xml", "", "", {{"PathMenuUSB", automenu}}},
                  {"uti-2", "QIX_UTI.xml", "", "", {{"PathMenuUSB", automenu}}}});
  ASSERT_TRUE(BuildCategoryMenu(build, "Utility", kUtilityCatalogue));
  std::string menu = Read("VELMO/utility.cfg");
  size_t first = menu.find("#boot di Automenu USB folder");
  ASSERT_NE(first, std::string::npos);
  // The second search starts one past the first hit, so any later copy of the entry would be
  // found.
  EXPECT_EQ(menu.find("#boot di Automenu USB folder", first + 1), std::string::npos);
  EXPECT_NE(menu.find("        Help of First\r\n"), std::string::npos);
  EXPECT_EQ(menu.find("Help of Second"), std::string::npos);

  // An ISO build has no such rule: each entry keeps its line.
  build.build_mode = "ISO";
  // For the ISO build the entries are handed over through main_list with their rules set in
  // memory, as the derived-entry test below also does, instead of through the inventory.
  main_list = utility;
  for (Software& s : main_list) s.Rules = {{"PathMenuISO", automenu}};
  ASSERT_TRUE(BuildCategoryMenu(build, "Utility", kUtilityCatalogue));
  menu = Read("VELMO/utility.cfg");
  EXPECT_NE(menu.find("Help of Second"), std::string::npos);
}

TEST_F(SyslinuxMenuTest, IsoBuildTakesDerivedLinesFromTheTemplateAndListsAnExtraEntryByItsTipo) {
  // The template is found by its name, Ubuntu_DER, through Delta's Derivata. Only the template's
  // PathMenuISO rule is used in the ISO build; its USB rule would give a /usb kernel, which no
  // expected line contains.
  Software& tmpl = Add(derivates, "", "Ubuntu_DER", kDerivatesFile);
  tmpl.Rules = {
      {"PathMenuUSB", "unused|kernel /usb"},
      {"PathMenuISO",
       "name_software Live|kernel /DirEstrazione/casper/vmlinuz|boot=casper live-media-path=/DirEstrazione/casper "
       "initrd=/DirEstrazione/casper/initrd quiet"}};
  Software& delta = Add(main_list, "lnx-d", "Delta", kLinuxCatalogue);
  delta.IsDerivate = true;
  delta.Derivata = "Ubuntu_DER";
  // Only the part before the first "|" replaces DirEstrazione in the template: every
  // /DirEstrazione/ becomes /delta/, and "other" appears nowhere in the output.
  delta.DirEstrazione = "delta|other";
  Software& eps = Add(main_list, "ext-l", "Epsilon", kExtraCatalogue);
  // An Extra entry whose Tipo is Linux is listed in linux.cfg after the Linux entries, and
  // name_iso in its rule becomes its IsoFile: /Extra/epsilon-1.0.iso.
  eps.HasTipo = true;
  eps.Tipo = "Linux";
  eps.IsoFile = "epsilon-1.0.iso";
  eps.Rules = {{"PathMenuISO", "Epsilon|kernel /memdisk|initrd=/Extra/name_iso iso"}};
  build.build_mode = "ISO";

  // In the expected text, name_software becomes the software's own name, so the template's
  // "name_software Live" turns into "Delta Live".
  ASSERT_TRUE(BuildSyslinuxMenu(build));
  const std::string linux_entries =
      "#boot di Delta Live\n"
      "label Boot from Delta Live\n"
      "menu label Boot from ^Delta Live\n"
      "MENU INDENT 1\n"
      "    kernel /delta/casper/vmlinuz\n"
      "    APPEND boot=casper live-media-path=/delta/casper initrd=/delta/casper/initrd quiet\n"
      "TEXT HELP\n"
      "        Help of Delta\n"
      "ENDTEXT\n"
      "#\n";
  const std::string epsilon =
      "#boot di Epsilon\n"
      "label Boot from Epsilon\n"
      "menu label Boot from ^Epsilon\n"
      "MENU INDENT 1\n"
      "    kernel /memdisk\n"
      "    APPEND initrd=/Extra/epsilon-1.0.iso iso\n"
      "TEXT HELP\n"
      "        Help of Epsilon\n"
      "ENDTEXT\n"
      "#\n";
  EXPECT_EQ(Read("VELMO/linux.cfg"),
            CrLf(SubMenuTop("Linux:", kBackIso) + linux_entries + epsilon + kBackIso + kReboot + kClosing));
  std::string main_menu = Read("isolinux.cfg");
  // Booted from the CD, "Boot from HD" chains the first hard disk: hd0.
  EXPECT_EQ(main_menu.rfind(CrLf(MainMenuTop("400", "hd0")), 0), 0u) << main_menu;
  EXPECT_NE(main_menu.find("label Menu Linux\r\n"), std::string::npos);
  // Epsilon is counted as Linux, so the main menu gets no Extra entry, no extra.cfg is written,
  // and an ISO build never writes syslinux.cfg.
  EXPECT_EQ(main_menu.find("label Menu Extra"), std::string::npos);
  EXPECT_FALSE(fs::exists(stick() / "VELMO" / "extra.cfg"));
  EXPECT_FALSE(fs::exists(stick() / "syslinux.cfg"));

  // Building the Extra category on its own still lists Epsilon there, identical to its Linux
  // entry.
  ASSERT_TRUE(BuildCategoryMenu(build, "Extra", kExtraCatalogue));
  EXPECT_NE(Read("VELMO/extra.cfg").find(CrLf(epsilon)), std::string::npos);
  for (const char* f : {"isolinux.cfg", "VELMO/linux.cfg", "VELMO/extra.cfg"})
    EXPECT_EQ(SyslinuxProblems(stick(), f), std::vector<std::string>{});
}

// User items are read from sections Item_Menu_0, Item_Menu_1 and so on, and the reading stops at
// the first missing index. Items carry no help block. A ";" inside item_append starts a new line,
// which splits "root (hd0,0); chainloader" into two lines.
TEST_F(SyslinuxMenuTest, UserItemsLeadEveryCategoryFileAndStopAtAGap) {
  Add(antivirus, "av-1", "Scanner", kAntivirusCatalogue);
  WriteInventory({{"av-1", "QIX_AVR.xml", "", "", {{"PathMenuUSB", "Scanner|kernel /av/vmlinuz|quiet"}}}});
  const std::string items =
      "[Item_Menu_0]\nitem_name=Grub Disk\nitem_kernel=/boot/grub.exe\n"
      "item_append=APPEND --config-file=\"root (hd0,0); chainloader /bootmgr\"\n"
      "[Item_Menu_1]\nitem_name=Second\nitem_kernel=/two\nitem_append=APPEND two\n"
      "[Item_Menu_2]\nitem_name=Third\nitem_kernel=/three\nitem_append=APPEND three\n";
  const std::string item0 =
      "#boot di Grub Disk\n"
      "label Boot from Grub Disk\n"
      "menu label Boot from ^Grub Disk\n"
      "MENU INDENT 1\n"
      "    kernel /boot/grub.exe\n"
      "    APPEND --config-file=\"root (hd0,0)\n"
      "    chainloader /bootmgr\"\n"
      "#\n";
  const std::string items12 =
      "#boot di Second\nlabel Boot from Second\nmenu label Boot from ^Second\nMENU INDENT 1\n    kernel /two\n"
      "    APPEND two\n#\n"
      "#boot di Third\nlabel Boot from Third\nmenu label Boot from ^Third\nMENU INDENT 1\n    kernel /three\n"
      "    APPEND three\n#\n";
  WriteExtraIni(items);
  ASSERT_TRUE(BuildSyslinuxMenu(build));
  // The items switch the Extra menu on by themselves.
  EXPECT_NE(Read("syslinux.cfg").find("label Menu Extra\r\n"), std::string::npos);
  EXPECT_EQ(Read("VELMO/extra.cfg"),
            CrLf(SubMenuTop("Extra:", kBackUsb) + item0 + items12 + kBackUsb + kReboot + kClosing));
  // find(...) == 0 checks that the antivirus menu starts with the title block and all three items,
  // before its own catalogue entry.
  EXPECT_EQ(
      Read("VELMO/antivirus.cfg").find(CrLf(SubMenuTop("Antivirus:", kBackUsb) + item0 + items12 + "#boot di Scanner")),
      0u);

  // Without section 1 the list ends after item 0.
  WriteExtraIni(
      "[Item_Menu_0]\nitem_name=Grub Disk\nitem_kernel=/boot/grub.exe\n"
      "item_append=APPEND --config-file=\"root (hd0,0); chainloader /bootmgr\"\n"
      "[Item_Menu_2]\nitem_name=Third\nitem_kernel=/three\nitem_append=APPEND three\n");
  ASSERT_TRUE(BuildCategoryMenu(build, "Antivirus", kAntivirusCatalogue));
  EXPECT_EQ(Read("VELMO/antivirus.cfg").find(CrLf(SubMenuTop("Antivirus:", kBackUsb) + item0 + "#boot di Scanner")),
            0u);
}

TEST_F(SyslinuxMenuTest, ChainedMenusAreListedInTheExtraFileAndCopiedOntoTheStick) {
  WriteText(dir.path() / "mine" / "my menu.cfg", "label x\n");
  WriteText(dir.path() / "mine" / "dos.lst", "title x\n");
  // gone.cfg does not exist, and the expected extra.cfg has no entry for it.
  WriteExtraIni("[Extra]\nmenu_isolinux=" + (dir.path() / "mine" / "my menu.cfg").string() + "| " +
                (dir.path() / "gone.cfg").string() + "\nmenu_grub4dos=" + (dir.path() / "mine" / "dos.lst").string() +
                "\n");
  ASSERT_TRUE(BuildSyslinuxMenu(build));
  EXPECT_EQ(Read("VELMO/extra.cfg"), CrLf(SubMenuTop("Extra:", kBackUsb) +
                                          "#boot di my menu\n"
                                          "label Boot from my menu\n"
                                          "menu label Boot from ^my menu\n"
                                          "MENU INDENT 1\n"
                                          "    kernel /vesamenu.c32\n"
                                          "    APPEND /ExtraMenu/my menu.cfg\n"
                                          "#\n"
                                          "#boot di dos\n"
                                          "label Boot from dos\n"
                                          "menu label Boot from ^dos\n"
                                          "MENU INDENT 1\n"
                                          "    kernel /vesamenu.c32\n"
                                          "    APPEND /ExtraMenu/dos.lst\n"
                                          "#\n" +
                                          kBackUsb + kReboot + kClosing));
  // The copies keep their bytes: no CR LF is added, unlike the generated menus.
  EXPECT_EQ(Read("ExtraMenu/my menu.cfg"), "label x\n");
  EXPECT_EQ(Read("ExtraMenu/dos.lst"), "title x\n");
}

// The expected Windows block, a MENU BEGIN/END submenu with its own Back entries to windows.cfg. A
// disabled "Alternative boot methods:" row and the memdisk entry come first, then the Default and
// GRUB 0.44 entries. %hot% stands for their menu label prefix and %append% for their APPEND text.
const char* const kWindowsSubMenu =
    "MENU BEGIN Windows 10\n"
    "MENU TITLE . Windows 10\n"
    "#\n"
    "#boot torna indietro\n"
    "label <==Back\n"
    "kernel /vesamenu.c32\n"
    "append /VELMO/windows.cfg\n"
    "#\n"
    "LABEL -\n"
    "MENU LABEL Alternative boot methods:\n"
    "MENU INDENT 1\n"
    "MENU DISABLE\n"
    "#\n"
    "#boot di Windows 10 (memdisk)\n"
    "label Boot from Windows 10 (memdisk)\n"
    "menu label Boot from ^Windows 10 (memdisk)\n"
    "MENU INDENT 1\n"
    "     kernel /memdisk\n"
    "     INITRD /boot/win10.iso\n"
    "     APPEND iso\n"
    "TEXT HELP\n"
    "        Install Windows\n"
    "ENDTEXT\n"
    "#\n"
    "#\n"
    "#boot di Windows 10 (Default)\n"
    "label Boot from Windows 10 (Default)\n"
    "%hot%Windows 10 (Default)\n"
    "MENU INDENT 1\n"
    "    kernel /boot/grub/grub.exe\n"
    "    APPEND %append%\n"
    "TEXT HELP\n"
    "        Install Windows\n"
    "ENDTEXT\n"
    "#\n"
    "#boot di Windows 10 (GRUB 0.44)\n"
    "label Boot from Windows 10 (GRUB 0.44)\n"
    "%hot%Windows 10 (GRUB 0.44)\n"
    "MENU INDENT 1\n"
    "    kernel /boot/grub044/grub.exe\n"
    "    APPEND %append%\n"
    "TEXT HELP\n"
    "        Install Windows\n"
    "ENDTEXT\n"
    "#\n"
    "#boot torna indietro\n"
    "label <==Back\n"
    "kernel /vesamenu.c32\n"
    "append /VELMO/windows.cfg\n"
    "#\n"
    "MENU END\n"
    "#\n";

std::string WindowsSubMenu(const std::string& hot, const std::string& append) {
  std::string text = kWindowsSubMenu;
  for (auto [key, value] : {std::pair<std::string, std::string>{"%hot%", hot}, {"%append%", append}})
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// The third inventory field marks the software as a quillon Windows installer, and it is given the
// submenu above instead of a plain entry. BuildSyslinuxMenu puts a ^ hotkey in the labels and
// replaces NomeSoftware with the software's NomeSoftware (win10).
TEST_F(SyslinuxMenuTest, QuillonWindowsEntriesGetASubMenuAndUpdateMenuWritesThemPlain) {
  Software& win = Add(windows, "s-win-10", "Windows 10", kWindowsCatalogue, "Install Windows");
  win.NomeSoftware = "win10";
  Add(linux, "lnx-a", "Alpha", kLinuxCatalogue);
  WriteInventory({{"s-win-10",
                   "QIX_WIN.xml",
                   "Windows_installer_DER_quillon",
                   "",
                   {{"PathMenuUSB", "kernel /boot/grub/grub.exe|--config-file=/NomeSoftware.lst"}}},
                  {"lnx-a", "QIX_LNX.xml", "", "", {{"PathMenuUSB", "Alpha|kernel /a/vmlinuz|quiet"}}}});

  ASSERT_TRUE(BuildSyslinuxMenu(build));
  EXPECT_EQ(Read("VELMO/windows.cfg"),
            CrLf(SubMenuTop("Windows:", kBackUsb) +
                 WindowsSubMenu("menu label Boot from ^", "--config-file=/win10.lst") + kBackUsb + kReboot + kClosing));
  EXPECT_NE(Read("syslinux.cfg").find("        Windows Installer or PE\r\n"), std::string::npos);
  EXPECT_EQ(SyslinuxProblems(stick(), "VELMO/windows.cfg"), std::vector<std::string>{});

  // UpdateMenus writes the same submenu but with no hotkey and NomeSoftware left as it stands. It
  // also gives a different main menu help text and Linux labels of the form "Boot <name>".
  ASSERT_TRUE(UpdateMenus(build, {}));
  EXPECT_EQ(Read("VELMO/windows.cfg"), CrLf(SubMenuTop("Windows:", kBackUsb) +
                                            WindowsSubMenu("menu label Boot from ", "--config-file=/NomeSoftware.lst") +
                                            kBackUsb + kReboot + kClosing));
  EXPECT_NE(Read("syslinux.cfg").find("        Windows Installer or Windows PE\r\n"), std::string::npos);
  EXPECT_NE(Read("VELMO/linux.cfg").find("#boot di Alpha\r\nlabel Boot Alpha\r\nmenu label Boot from ^Alpha\r\n"),
            std::string::npos);
  EXPECT_EQ(ui.status[kPanelActivity], "Finish");
}

TEST_F(SyslinuxMenuTest, UpdateMenuRefusesAStickWithoutInventory) {
  // Without software.xml on the stick, UpdateMenus shows exactly one message, still ends with
  // Finish and writes no menu.
  EXPECT_FALSE(UpdateMenus(build, {}));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "File software.xml not found");
  EXPECT_EQ(ui.status[kPanelActivity], "Finish");
  EXPECT_FALSE(fs::exists(stick() / "syslinux.cfg"));
}

TEST_F(SyslinuxMenuTest, AFileThatCannotBeWrittenIsReportedAndTheOtherFilesAreStillWritten) {
  // A plain file named VELMO stands where the submenu folder must go, so every submenu write
  // fails.
  WriteText(stick() / "VELMO", "a file where the folder should be");
  // The build reports failure and puts the error text in the activity panel, yet syslinux.cfg is
  // still written, with no category listed.
  EXPECT_FALSE(BuildSyslinuxMenu(build));
  EXPECT_EQ(ui.status[kPanelActivity].rfind("File handling error occurred. Details: EInOutError/", 0), 0u);
  EXPECT_EQ(Read("syslinux.cfg"), CrLf(MainMenuTop("400") + kReboot + kClosing));
}

}  // namespace
}  // namespace velmo
