// Needs installed programs: xorriso hivexget 7z
// PreparaMiniISO on a Windows-installer-shaped folder the test makes: the marker, the
// image's GRUB2 file, the small boot image made with xorriso whose BCD store points into
// the image's folder (read back with hivexget), and the helper state.

#include <gtest/gtest.h>

#include "builder/builder_fixture.h"
#include "builder/windows/bcd_store.h"
#include "builder/windows/windows_images.h"
#include "platform/process.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The object key of the loader entry written into the test store. It is read back under
// \Objects\<key>\Elements\.
constexpr const char* kLoader = "{7619dcc9-fafe-11d9-b411-000476eba25f}";

class MiniIsoTest : public BuilderTest {
 protected:
  // Lays out a minimal installer tree in the base. boot.wim sits under the entry's folder WIN10,
  // and bootmgr and boot.sdi sit at the top. A store named by NomeBCD has a loader pointing at
  // \sources\boot.wim.
  void SetUp() override {
    if (FindProgram("xorriso").empty() || FindProgram("hivexget").empty())
      GTEST_SKIP() << "xorriso or hivexget is not installed";
    win.ID = "s-win-INS-0001-01";
    win.Name = "Windows 10";
    win.Derivata = "Windows_installer_DER";
    win.DirEstrazione = "WIN10";
    win.NomeSoftware = "WIN10_efi";
    win.NomeBCD = "WIN10_BCD";
    Put("WIN10/boot.wim", "wim");
    Put("bootmgr", "boot manager");
    Put("boot/boot.sdi", "sdi");
    BcdStore store;
    ASSERT_TRUE(store.Create(base() / "boot" / "WIN10_BCD")) << store.error();
    ASSERT_TRUE(store.AddObject(kLoader, kBcdTypeOsLoader));
    ASSERT_TRUE(store.SetString(kLoader, kBcdApplicationPath, "\\sources\\boot.wim"));
    ASSERT_TRUE(store.SetString(kLoader, kBcdSystemRoot, "\\windows"));
    ASSERT_TRUE(store.Commit());
  }
  // A file of the small boot image, taken out with xorriso.
  fs::path FromIso(const fs::path& iso, const std::string& file) {
    // Each extracted file goes to out-<name> in the test folder, so two files with the same name
    // would overwrite each other.
    fs::path out = dir.path() / ("out-" + fs::path(file).filename().string());
    ProcessOptions o;
    o.mode = LaunchMode::ReadMerged;
    ProcessResult r =
        RunProcess({"xorriso", "-osirrox", "on", "-indev", iso.string(), "-extract", file, out.string()}, o);
    EXPECT_TRUE(r.ok()) << r.output;
    return out;
  }
  std::string HivexGet(const fs::path& hive, const std::string& key) {
    ProcessOptions o;
    o.mode = LaunchMode::ReadHidden;
    ProcessResult r = RunProcess({"hivexget", hive.string(), key, "Element"}, o);
    std::string text = r.output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  Software win;
};

// With bootx64.efi in the entry folder the image counts as UEFI-bootable. It gets the marker, the
// grub file and the small boot image.
TEST_F(MiniIsoTest, TheBootImageCarriesABcdThatPointsIntoTheImagesFolder) {
  Put("WIN10/bootx64.efi", "uefi loader");
  PreparaMiniISO(th, win);
  ASSERT_TRUE(th.entry.Failures.empty()) << th.entry.Failures.front();
  // The marker holds Name and NomeSoftware, each ending in CRLF.
  EXPECT_EQ(Get("WIN10/s-win-INS-0001-01.txt"), "Windows 10\r\nWIN10_efi\r\n");
  EXPECT_NE(Get("boot/grub/s-win-INS-0001-01.cfg").find("path=\"WIN10\""), std::string::npos);
  const fs::path iso = base() / "boot" / "WIN10_efi.iso";
  ASSERT_TRUE(fs::is_regular_file(iso));
  EXPECT_EQ(ReadText(FromIso(iso, "/bootmgr")).value_or(""), "boot manager");
  EXPECT_EQ(ReadText(FromIso(iso, "/boot/boot.sdi")).value_or(""), "sdi");
  fs::path bcd = FromIso(iso, "/boot/BCD");
  const std::string key = "\\Objects\\" + std::string(kLoader) + "\\Elements\\";
  // Inside the boot image the loader path leads into the entry's folder: \sources\boot.wim becomes
  // \WIN10\boot.wim, where setup put the file.
  EXPECT_EQ(HivexGet(bcd, key + BcdElementName(kBcdApplicationPath)), "\\WIN10\\boot.wim");
  EXPECT_EQ(HivexGet(bcd, key + BcdElementName(kBcdSystemRoot)), "\\windows");
  // The stick's own copy of the store is left as the image brought it.
  EXPECT_EQ(HivexGet(base() / "boot" / "WIN10_BCD", key + BcdElementName(kBcdApplicationPath)), "\\sources\\boot.wim");
  // The helper state and the recovery file.
  EXPECT_TRUE(fs::is_regular_file(base() / "boot" / "QIX_qln.xml"));
  // The helper line combines ID, NomeBCD, DirEstrazione and NomeSoftware.
  EXPECT_NE(Get("boot/QIX_QLN_EFI.COM").find("ID:s-win-INS-0001-01 BCD:WIN10_BCD SRC:WIN10 EFI:WIN10_efi"),
            std::string::npos);
  EXPECT_EQ(Get("WIN10/recovery.txt"), "ID|s-win-INS-0001-01\r\n");
}

// There is no bootx64.efi in WIN10, but there is an install.wim under SOURCE7. bootmgfw.efi is
// taken from it and saved as bootx64.efi, and no other file of the wim is taken out.
TEST_F(MiniIsoTest, TheInstallerWithoutALoaderTakesTheBootManagerOutOfItsInstallWim) {
  if (FindProgram("7z").empty()) GTEST_SKIP() << "7z is not installed";
  win.ID = "s-win-Ins-0002-02";
  const fs::path tree = dir.path() / "wimtree";
  WriteText(tree / "Windows" / "Boot" / "EFI" / "bootmgfw.efi", "boot manager of the WIM");
  WriteText(tree / "Windows" / "System32" / "other.dll", "x");
  fs::create_directories(base() / "SOURCE7");
  ProcessOptions o;
  o.mode = LaunchMode::ReadMerged;
  // Running 7z inside tree makes the archive store its paths starting at Windows/.
  o.working_dir = tree;
  ProcessResult made = RunProcess({"7z", "a", "-twim", (base() / "SOURCE7" / "install.wim").string(), "Windows"}, o);
  ASSERT_TRUE(made.ok()) << made.output;
  PreparaMiniISO(th, win);
  EXPECT_EQ(Get("WIN10/bootx64.efi"), "boot manager of the WIM");
  EXPECT_FALSE(fs::exists(base() / "WIN10" / "bootmgfw.efi"));
  EXPECT_FALSE(fs::exists(base() / "WIN10" / "other.dll"));
  // With its loader the image is one that boots under UEFI.
  EXPECT_TRUE(fs::is_regular_file(base() / "boot" / "grub" / "s-win-Ins-0002-02.cfg"));
  // The daily log records the extraction of bootmgfw.efi from the wim.
  EXPECT_NE(DailyLog().find("extracting file  bootmgfw.efi"), std::string::npos);
}

// With no loader and no install.wim, the boot image is still made, but no marker or grub file is
// written. The report names the image as not compatible with EFI boot.
TEST_F(MiniIsoTest, AnImageWithoutAUefiLoaderBootsThroughBiosOnly) {
  PreparaMiniISO(th, win);
  EXPECT_FALSE(fs::exists(base() / "WIN10" / "s-win-INS-0001-01.txt"));
  EXPECT_FALSE(fs::exists(base() / "boot" / "grub" / "s-win-INS-0001-01.cfg"));
  EXPECT_TRUE(fs::is_regular_file(base() / "boot" / "WIN10_efi.iso"));
  bool reported = false;
  for (const auto& e : Of("report"))
    reported = reported || e.text == "Found ISO Windows: Windows 10not compatible with EFI boot from USB";
  EXPECT_TRUE(reported);
}

TEST_F(MiniIsoTest, AnImageKeptWholeInItsFolderBootsFromThere) {
  // The disc as the Windows templates extract it: everything under the entry's folder.
  fs::remove_all(base());
  fs::create_directories(base());
  Put("WIN10/sources/boot.wim", "wim");
  Put("WIN10/bootmgr", "boot manager");
  Put("WIN10/boot/boot.sdi", "sdi");
  Put("WIN10/efi/boot/bootx64.efi", "uefi loader");
  {
    BcdStore store;
    ASSERT_TRUE(store.Create(base() / "WIN10" / "boot" / "BCD"));
    ASSERT_TRUE(store.AddObject(kLoader, kBcdTypeOsLoader));
    ASSERT_TRUE(store.SetString(kLoader, kBcdApplicationPath, "\\sources\\boot.wim"));
    ASSERT_TRUE(store.Commit());
  }
  PreparaMiniISO(th, win);
  ASSERT_TRUE(th.entry.Failures.empty()) << th.entry.Failures.front();
  const fs::path iso = base() / "boot" / "WIN10_efi.iso";
  ASSERT_TRUE(fs::is_regular_file(iso));
  EXPECT_EQ(ReadText(FromIso(iso, "/bootmgr")).value_or(""), "boot manager");
  const std::string key = "\\Objects\\" + std::string(kLoader) + "\\Elements\\";
  // The loader path keeps its own folders and gets WIN10 in front: \sources\boot.wim becomes
  // \WIN10\sources\boot.wim.
  EXPECT_EQ(HivexGet(FromIso(iso, "/boot/BCD"), key + BcdElementName(kBcdApplicationPath)),
            "\\WIN10\\sources\\boot.wim");
  std::string cfg = Get("boot/grub/s-win-INS-0001-01.cfg");
  // The grub file chainloads through its path variable, which holds the entry's folder.
  EXPECT_NE(cfg.find("chainloader /$path/efi/boot/bootx64.efi"), std::string::npos) << cfg;
  // It keeps its own names: no default is made of it.
  SetDefaultWindows(th, win);
  // SetDefaultWindows moves nothing out to base/sources; the folder stays under WIN10.
  EXPECT_FALSE(fs::exists(base() / "sources"));
  EXPECT_TRUE(fs::is_directory(base() / "WIN10" / "sources"));
}

}  // namespace
}  // namespace velmo
