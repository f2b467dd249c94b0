// Needs installed programs: mtools mkfs.fat
// Uninstalling a Windows installer from a stick, a mounted one (a folder) and a stick
// image reached through mtools alike: the standard names go back to their owner before
// the folders go, the image leaves the boot list, the helper state and the Windows
// inventory, and the first image left owns the standard names afterwards.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "builder/builder_fixture.h"
#include "builder/media/uninstall.h"
#include "builder/stick/image_volume.h"
#include "builder/stick/target_volume.h"
#include "builder/windows/windows_images.h"
#include "catalogue/enciphered_file.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSectors = "62521344";

Software Windows(const std::string& id, const std::string& folder, const std::string& name) {
  Software s;
  s.ID = id;
  s.Name = name;
  s.Derivata = "Windows_installer_DER_quillon";
  s.IsDerivate = true;
  s.DirEstrazione = folder;
  s.NomeSoftware = folder + "_efi";
  s.NomeBCD = folder + "_BCD";
  s.NomeMenuPE = name + " PE";
  return s;
}

class WindowsUninstallTest : public BuilderTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Two installers as two builds leave them: the first one the default.
  void SetUp() override {
    key = QuillonKey(ctx, kSectors);
    for (const Software* s : {&one, &two}) {
      Put(s->DirEstrazione + "/install.wim", s->ID);
      Put(s->DirEstrazione + "/" + s->ID + ".txt", s->Name + "\r\n" + s->NomeSoftware + "\r\n");
      Put("boot/" + s->NomeBCD, "bcd of " + s->ID);
      Put("efi/" + s->NomeSoftware + "/boot/bootx64.efi", "loader of " + s->ID);
      SetDefaultWindows(th, *s);
      ASSERT_TRUE(UpdateQuillonState(ctx, base() / "boot", *s, key));
      ASSERT_TRUE(AddWindowsInventory(base(), *s, "", ""));
    }
    Put("VELMO/_uninstall", "[Folders]\r\nWIN10=1\r\nWIN11=1\r\n");
    if (GetParam()) {
      std::string error;
      volume = OpenImageVolume(dir.path() / "stick.img", 64 << 20, error);
      ASSERT_NE(volume, nullptr) << error;
      ASSERT_TRUE(volume->CopyTreeIn(base(), "", {})) << volume->error();
      ASSERT_TRUE(volume->Load()) << volume->error();
    } else {
      fs::copy(base(), dir.path() / "mnt", fs::copy_options::recursive);
      volume = OpenFolderVolume(dir.path() / "mnt");
    }
  }

  void Uninstall(const Software& s) {
    UninstallJob worker(ctx, *volume);
    worker.Entry = s;
    worker.Paths = {s.DirEstrazione};
    worker.TargetSectors = kSectors;
    worker.Execute();
  }
  std::string Read(const std::string& rel) {
    const fs::path local = dir.path() / "read";
    fs::remove(local);
    return volume->GetFile(rel, local) ? ReadText(local).value_or("") : "<missing>";
  }
  std::vector<std::string> StateIds() {
    const fs::path local = dir.path() / "state";
    fs::remove(local);
    pugi::xml_document doc;
    std::vector<std::string> ids;
    if (volume->GetFile("boot/QIX_qln.xml", local) && ReadKeyedDocument(local, key, doc))
      for (pugi::xml_node n : doc.child("ISOs").children("software")) ids.push_back(n.attribute("ID").value());
    return ids;
  }

  Software one = Windows("s-win-INS-0001-01", "WIN10", "Windows 10");
  Software two = Windows("s-win-INS-0002-01", "WIN11", "Windows 11");
  std::string key;
  std::unique_ptr<TargetVolume> volume;
};

TEST_P(WindowsUninstallTest, TheNextImageTakesTheStandardNamesWhenTheDefaultGoes) {
  ASSERT_EQ(Read("sources/install.wim"), one.ID);
  Uninstall(one);

  EXPECT_EQ(volume->Type("WIN10"), EntryType::None);
  EXPECT_EQ(volume->Type("WIN11"), EntryType::None);
  EXPECT_EQ(Read("sources/install.wim"), two.ID);
  EXPECT_EQ(Read("sources/" + two.ID + ".txt"), "Windows 11\r\nWIN11_efi\r\n");
  EXPECT_EQ(Read("boot/BCD"), "bcd of " + two.ID);
  EXPECT_EQ(volume->Type("boot/WIN11_BCD"), EntryType::None);
  EXPECT_EQ(Read("EFI/microsoft/boot/bootx64.efi"), "loader of " + two.ID);
  EXPECT_EQ(volume->Type("efi/WIN11_efi"), EntryType::None);
  EXPECT_EQ(Read("boot/QUILLON.COM"), "BCD:c:\\boot\\WIN11_BCD\r\nSRC:c:\\WIN11\r\nEFI:c:\\efi\\WIN11_efi\r\n");
  EXPECT_EQ(Read("sources/recovery.txt"), "ID|" + two.ID + "\r\n");
  // The removed image is in no list any more; the old boot list is kept beside.
  EXPECT_EQ(Read("boot/QIX_QLN_EFI.COM"),
            "VELMO-QLN-EFI 1\r\nID:s-win-INS-0002-01 BCD:WIN11_BCD SRC:WIN11 EFI:WIN11_efi\r\n");
  EXPECT_NE(Read("boot/QIX_QLN_EFI.COM.OLD").find(one.ID), std::string::npos);
  EXPECT_EQ(volume->Type("boot/_QIX_QLN_EFI.COM"), EntryType::None);
  EXPECT_EQ(StateIds(), std::vector<std::string>{two.ID});
  const std::string inventory = Read("VELMO/softwareWIN.xml");
  EXPECT_EQ(inventory.find(one.ID), std::string::npos) << inventory;
  EXPECT_NE(inventory.find(two.ID), std::string::npos) << inventory;
  const std::string log = DailyLog();
  for (const char* line : {"Reading recovery file from ", "Names have been reset",
                           "Uninstall Windows s-win-INS-0001-01", "Set as default windows ISO"})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  // The last one goes too: nothing is left that carries the standard names.
  Uninstall(two);
  for (const char* gone : {"sources", "WIN11", "EFI/microsoft", "boot/BCD"})
    EXPECT_EQ(volume->Type(gone), EntryType::None) << gone;
  EXPECT_TRUE(StateIds().empty());
  EXPECT_EQ(Read("VELMO/softwareWIN.xml").find("<software"), std::string::npos);
}

TEST_P(WindowsUninstallTest, TheDefaultStaysWhenAnotherImageGoes) {
  Uninstall(two);
  EXPECT_EQ(volume->Type("WIN11"), EntryType::None);
  EXPECT_EQ(volume->Type("WIN10"), EntryType::None);
  EXPECT_EQ(Read("sources/install.wim"), one.ID);
  EXPECT_EQ(Read("boot/BCD"), "bcd of " + one.ID);
  EXPECT_EQ(Read("EFI/microsoft/boot/bootx64.efi"), "loader of " + one.ID);
  EXPECT_EQ(Read("boot/QUILLON.COM"), "BCD:c:\\boot\\WIN10_BCD\r\nSRC:c:\\WIN10\r\nEFI:c:\\efi\\WIN10_efi\r\n");
  EXPECT_EQ(Read("sources/recovery.txt"), "ID|" + one.ID + "\r\n");
  EXPECT_EQ(StateIds(), std::vector<std::string>{one.ID});
}

TEST_P(WindowsUninstallTest, AStateOfAnotherStickChangesNoName) {
  // Read with another stick's key, the helper state names no folder: the default keeps
  // its names and no other image takes them.
  UninstallJob worker(ctx, *volume);
  worker.Entry = two;
  worker.Paths = {two.DirEstrazione};
  worker.TargetSectors = "1000";
  worker.Execute();
  EXPECT_EQ(Read("sources/install.wim"), one.ID);
  EXPECT_EQ(volume->Type("WIN11"), EntryType::None);
  EXPECT_EQ(StateIds(), (std::vector<std::string>{one.ID, two.ID}));
  EXPECT_NE(DailyLog().find("Incorrect key"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Volumes, WindowsUninstallTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "StickImage" : "MountedFolder"; });

}  // namespace
}  // namespace velmo
