// Windows installers on a stick: the first becomes the default (standard names and the
// markers that say so), a second keeps its own folder, the Windows inventory, the
// enciphered helper state and the recovery of the standard names.

#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "builder/windows/windows_images.h"
#include "catalogue/enciphered_file.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Builds an installer entry whose file names derive from the folder and the name: WIN10 gives
// WIN10_efi and WIN10_BCD, and the PE menu name becomes "Windows 10 PE".
Software Windows(const std::string& id, const std::string& folder, const std::string& name) {
  Software s;
  s.ID = id;
  s.Name = name;
  s.Derivata = "Windows_installer_DER_quillon";
  s.DirEstrazione = folder;
  s.NomeSoftware = folder + "_efi";
  s.NomeBCD = folder + "_BCD";
  s.NomeMenuPE = name + " PE";
  return s;
}

class WindowsImagesTest : public BuilderTest {
 protected:
  // What the rules of one installer leave: its folder, its BCD and its EFI folder.
  void Install(const Software& s) {
    // Places the three pieces SetDefaultWindows moves: the image folder, boot/<NomeBCD> and
    // efi/<NomeSoftware>. Each holds text naming the ID, so its origin can be checked after a
    // move.
    Put(s.DirEstrazione + "/install.wim", s.ID);
    Put("boot/" + s.NomeBCD, "bcd of " + s.ID);
    Put("efi/" + s.NomeSoftware + "/boot/bootx64.efi", "loader of " + s.ID);
  }
  Software one = Windows("s-win-INS-0001-01", "WIN10", "Windows 10");
  Software two = Windows("s-win-INS-0002-01", "WIN11", "Windows 11");
};

TEST_F(WindowsImagesTest, TheFirstInstallerBecomesTheDefaultAndTheSecondKeepsItsFolder) {
  Install(one);
  // The first call moves WIN10's pieces to sources, boot/BCD and EFI/microsoft; the second finds
  // sources taken and leaves WIN11 where it is.
  SetDefaultWindows(th, one);
  Install(two);
  SetDefaultWindows(th, two);
  EXPECT_EQ(Get("sources/install.wim"), one.ID);
  EXPECT_EQ(Get("boot/BCD"), "bcd of " + one.ID);
  EXPECT_EQ(Get("EFI/microsoft/boot/bootx64.efi"), "loader of " + one.ID);
  EXPECT_EQ(Get("boot/QUILLON.COM"), "BCD:c:\\boot\\WIN10_BCD\r\nSRC:c:\\WIN10\r\nEFI:c:\\efi\\WIN10_efi\r\n");
  EXPECT_EQ(Get("sources/recovery.txt"), "ID|" + one.ID + "\r\n");
  EXPECT_FALSE(fs::exists(base() / "WIN10"));
  // The second keeps its own names.
  EXPECT_EQ(Get("WIN11/install.wim"), two.ID);
  EXPECT_EQ(Get("boot/WIN11_BCD"), "bcd of " + two.ID);
  EXPECT_EQ(Get("efi/WIN11_efi/boot/bootx64.efi"), "loader of " + two.ID);
  EXPECT_NE(DailyLog().find("Set as default windows ISO"), std::string::npos);
}

TEST_F(WindowsImagesTest, MissingPiecesAreNamedNotFound) {
  Put(one.DirEstrazione + "/install.wim", "x");
  SetDefaultWindows(th, one);
  // Pieces that are not found are written as NotFound; only SRC existed here.
  EXPECT_EQ(Get("boot/QUILLON.COM"), "BCD:NotFound\r\nSRC:c:\\WIN10\r\nEFI:NotFound\r\n");
  // A stick that already has a default keeps it.
  TempDir stick;
  fs::create_directories(stick.path() / "sources");
  Software three = Windows("s-win-INS-0003-01", "WIN8", "Windows 8");
  fs::remove_all(base() / "sources");
  Install(three);
  // The third argument is a stick whose sources folder already exists, so WIN8 keeps its own
  // folder although the base has no sources.
  SetDefaultWindows(th, three, stick.path());
  EXPECT_TRUE(fs::is_directory(base() / "WIN8"));
}

TEST_F(WindowsImagesTest, TheWindowsInventoryListsEachImageOnce) {
  const fs::path root = dir.path() / "USB";
  EXPECT_EQ(CountWindowsInventory(root), 0);
  // Entries are keyed by ID. The third call returns true but changes nothing, so the text "other"
  // never appears.
  ASSERT_TRUE(AddWindowsInventory(root, one, "partition=C:", "{default}"));
  ASSERT_TRUE(AddWindowsInventory(root, two, "", "default"));
  ASSERT_TRUE(AddWindowsInventory(root, one, "other", "other"));
  EXPECT_EQ(CountWindowsInventory(root), 2);
  std::string xml = ReadText(WindowsInventoryFile(root)).value_or("");
  EXPECT_NE(xml.find("<software ID=\"s-win-INS-0001-01\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<namePE>Windows 10 PE</namePE>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<device>partition=C:</device>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<identifier>{default}</identifier>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("other"), std::string::npos) << xml;
}

TEST_F(WindowsImagesTest, TheHelperStateIsEncipheredWithTheSticksKeyAndRestoresTheNames) {
  const fs::path boot = base() / "boot";
  // The key comes from the context and the given number; a different number yields a key that
  // cannot read the state.
  const std::string key = QuillonKey(ctx, "62521344");
  Install(one);
  Install(two);
  SetDefaultWindows(th, one);
  ASSERT_TRUE(UpdateQuillonState(ctx, boot, one, key));
  ASSERT_TRUE(UpdateQuillonState(ctx, boot, two, key));
  // Adding the same ID again keeps a single entry, as the sibling checks below show.
  ASSERT_TRUE(UpdateQuillonState(ctx, boot, one, key));  // listed once
  std::string stored = ReadText(boot / "QIX_qln.xml").value_or("");
  // The stored file must not contain the plain word software.
  EXPECT_EQ(stored.find("software"), std::string::npos) << "stored in the clear";
  pugi::xml_document doc;
  ASSERT_TRUE(ReadKeyedDocument(boot / "QIX_qln.xml", key, doc));
  auto first = doc.child("ISOs").child("software");
  EXPECT_STREQ(first.attribute("ID").value(), one.ID.c_str());
  EXPECT_STREQ(first.attribute("name").value(), "Windows 10");
  EXPECT_STREQ(first.child("DirEstrazione").text().get(), "WIN10");
  EXPECT_STREQ(first.child("NomeBCD").text().get(), "WIN10_BCD");
  EXPECT_STREQ(first.child("DirEFI").text().get(), "efi\\WIN10_efi");
  EXPECT_STREQ(first.next_sibling("software").attribute("ID").value(), two.ID.c_str());
  EXPECT_FALSE(first.next_sibling("software").next_sibling("software"));
  // Another stick's key does not read it, and the state is left as it is.
  EXPECT_FALSE(UpdateQuillonState(ctx, boot, two, QuillonKey(ctx, "1000")));
  EXPECT_EQ(ReadText(boot / "QIX_qln.xml").value_or(""), stored);
  // QIX_QLN_EFI.COM is plain text: a header line, then one line per image in the order added.
  EXPECT_EQ(Get("boot/QIX_QLN_EFI.COM"),
            "VELMO-QLN-EFI 1\r\nID:s-win-INS-0001-01 BCD:WIN10_BCD SRC:WIN10 EFI:WIN10_efi\r\n"
            "ID:s-win-INS-0002-01 BCD:WIN11_BCD SRC:WIN11 EFI:WIN11_efi\r\n");

  // RestoreWindowsNames reads the state with the key and moves the standard names back. Afterwards
  // sources is gone and QUILLON.COM is emptied.
  RestoreWindowsNames(ctx, base(), key);
  EXPECT_EQ(Get("WIN10/install.wim"), one.ID);
  EXPECT_EQ(Get("boot/WIN10_BCD"), "bcd of " + one.ID);
  EXPECT_EQ(Get("efi/WIN10_efi/boot/bootx64.efi"), "loader of " + one.ID);
  EXPECT_FALSE(fs::exists(base() / "sources"));
  EXPECT_EQ(Get("boot/QUILLON.COM"), "");
  EXPECT_NE(DailyLog().find("Names have been reset"), std::string::npos);
  // Now the other one can become the default.
  SetDefaultWindows(th, two);
  EXPECT_EQ(Get("sources/install.wim"), two.ID);
}

TEST_F(WindowsImagesTest, DirMovei386RenamesOrSaysWhyNot) {
  Put("I386/SETUPLDR.BIN", "loader");
  // The file is read-only before the move, and owner_write is set afterwards.
  fs::permissions(base() / "I386/SETUPLDR.BIN", fs::perms::owner_read);
  DirMovei386(th, "I386", "WINXP");
  EXPECT_EQ(Get("WINXP/SETUPLDR.BIN"), "loader");
  EXPECT_TRUE((fs::status(base() / "WINXP/SETUPLDR.BIN").permissions() & fs::perms::owner_write) != fs::perms::none);
  // A folder that cannot take the name (a non-empty one is there): an error.log line.
  Put("AMD64/a", "a");
  Put("WINXP64/b", "b");
  // The target WINXP64 is not empty, so the rename fails, writes an error.log line and records a
  // failure in th.entry.
  DirMovei386(th, "AMD64", "WINXP64");
  EXPECT_NE(ErrorLog().find("File rename: File"), std::string::npos) << ErrorLog();
  EXPECT_FALSE(th.entry.Failures.empty());
}

TEST_F(WindowsImagesTest, TheGrubFileOfAnImageChainsItsOwnLoader) {
  // The script looks for the marker $id.txt under the image's folder, switches path to sources
  // when the marker is found there instead, and chainloads bootx64.efi from $path.
  std::string cfg = WindowsGrubFile(one);
  for (const char* line :
       {"# VELMO support to multiple installer booting from UEFI\n", "path=\"WIN10\"\n", "id=\"s-win-INS-0001-01\"\n",
        "id_file=\"$id.txt\"\n", "if ! test -f \"/$path/$id_file\"; then\n",
        "  if test -f \"/sources/$id_file\"; then\n", "    path=\"sources\"\n",
        "    configfile /boot/grub/windows.cfg\n", "    menuentry \"  Install Windows 10 using UEFI 64\" {\n",
        "      chainloader /$path/bootx64.efi\n"})
    EXPECT_NE(cfg.find(line), std::string::npos) << line << cfg;
  Software pe = one;
  // A PE Derivata changes the menu wording.
  pe.Derivata = "WindowsPE_2_DER";
  EXPECT_NE(WindowsGrubFile(pe).find("Boot from Windows 10 using UEFI 64"), std::string::npos);
  EXPECT_NE(WindowsGrubFile(pe).find("The system can be appear freezed"), std::string::npos);
  // The marker names the image.
  Put("WIN10/x", "");
  // The marker <ID>.txt in the image folder holds the name and the EFI folder name on CRLF lines;
  // the Put above creates the folder first.
  WriteWindowsMarker(base(), one);
  EXPECT_EQ(Get("WIN10/s-win-INS-0001-01.txt"), "Windows 10\r\nWIN10_efi\r\n");
}

}  // namespace
}  // namespace velmo
