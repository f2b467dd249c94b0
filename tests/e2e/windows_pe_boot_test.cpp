// Needs installed programs: 7z xorriso mtools grub-mkstandalone wimcapture as ld qemu-system-x86_64
// End-to-end: a Windows PE disc installed through the real catalogue entry of Hiren's
// BootCD PE (WindowsPE_2_DER) on a stick image, booted under SeaBIOS. The disc is made
// here with the real layout: bootmgr, bootmgr.efi, boot/BCD (written with the BCD store
// editor), boot/boot.sdi, boot/etfsboot.com, efi/boot/bootx64.efi, efi/microsoft/boot/BCD
// and sources/boot.wim, a real WIM captured by wimlib. Microsoft's boot programs cannot be
// carried: etfsboot.com is tests/fixtures/pe_boot_marker.S, which reads the volume it was
// started from and looks for BOOTMGR there as etfsboot.com does, and the EFI loaders are
// a small GRUB image. The stick's BIOS menu starts the entry's small boot image through
// memdisk; its boot program reports the image's volume and its boot manager.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "builder/windows/bcd_store.h"
#include "platform/process.h"
#include "support/boot_families.h"
#include "support/live_fixture.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kEntry = "s-win-PE2-0200-01";  // Hiren's BootCD PE
constexpr const char* kDisc = "HBCD_PE_x64.iso";
constexpr const char* kOsLoader = "{7619dcc9-fafe-11d9-b411-000476eba25f}";
constexpr const char* kBootMarker = "VELMO-PE-BOOT";

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class WindowsPeBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool :
         {"xorriso", "grub-mkstandalone", "wimcapture", "as", "ld", "mtype", "7z", "qemu-system-x86_64"})
      if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    if (!fs::is_directory("/usr/lib/grub/x86_64-efi")) GTEST_SKIP() << "GRUB's x86_64-efi modules are not installed";
    CopyBuiltProgramFolder(home());
  }

  fs::path home() const { return dir_.path() / "home"; }
  fs::path tree() const { return dir_.path() / "disc"; }

  // The stand-in for etfsboot.com (tests/fixtures/pe_boot_marker.S) at `file`.
  void MakeBootProgram(const fs::path& file) {
    const fs::path object = dir_.path() / "pe_boot_marker.o";
    ProcessResult r = RunMerged(
        {"as", "--32", std::string(VELMO_SOURCE_DIR) + "/tests/fixtures/pe_boot_marker.S", "-o", object.string()});
    EXPECT_TRUE(r.ok()) << r.output;
    fs::create_directories(file.parent_path());
    r = RunMerged({"ld", "-m", "elf_i386", "-Ttext", "0", "--oformat", "binary", "-o", file.string(), object.string()});
    EXPECT_TRUE(r.ok()) << r.output;
  }

  // The report of the boot program started from `iso` as a CD under SeaBIOS.
  std::optional<std::string> BootReport(const fs::path& iso, const std::string& work) {
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_.path() / work;
    options.media = {"-cdrom", iso.string(), "-boot", "d"};
    if (!qemu.Start(options)) {
      ADD_FAILURE() << qemu.error();
      return std::nullopt;
    }
    if (!qemu.WaitForSerial(" bootmgr=", seconds(120))) return std::nullopt;
    std::this_thread::sleep_for(seconds(1));  // the rest of the line
    return qemu.WaitForSerial(" bootmgr=", seconds(5));
  }

  // The PE disc, named as the entry expects.
  fs::path MakeDisc() {
    const fs::path t = tree();
    Write(t / "bootmgr", "Windows Boot Manager (stand-in)\n");
    Write(t / "boot" / "boot.sdi", "System Deployment Image (stand-in)\n");
    BcdStore store;
    EXPECT_TRUE(store.Create(t / "boot" / "BCD")) << store.error();
    EXPECT_TRUE(store.AddObject(kBcdBootMgr, kBcdTypeBootMgr));
    EXPECT_TRUE(store.SetString(kBcdBootMgr, kBcdDescription, "Windows Boot Manager"));
    EXPECT_TRUE(store.SetObject(kBcdBootMgr, kBcdDefaultObject, kOsLoader));
    EXPECT_TRUE(store.AddObject(kOsLoader, kBcdTypeOsLoader));
    EXPECT_TRUE(store.SetString(kOsLoader, kBcdDescription, "Hiren's BootCD PE"));
    EXPECT_TRUE(store.SetString(kOsLoader, kBcdApplicationPath, "\\windows\\system32\\boot\\winload.exe"));
    EXPECT_TRUE(store.SetString(kOsLoader, kBcdSystemRoot, "\\windows"));
    EXPECT_TRUE(store.SetBoolean(kOsLoader, kBcdWinPe, true));
    EXPECT_TRUE(store.AddObject(kBcdRamdiskOptions, kBcdTypeDevice));
    EXPECT_TRUE(store.SetString(kBcdRamdiskOptions, kBcdSdiPath, "\\boot\\boot.sdi"));
    EXPECT_TRUE(store.Commit()) << store.error();
    fs::create_directories(t / "efi" / "microsoft" / "boot");
    fs::copy_file(t / "boot" / "BCD", t / "efi" / "microsoft" / "boot" / "BCD");

    // etfsboot.com: the boot program of the disc's El Torito record.
    MakeBootProgram(t / "boot" / "etfsboot.com");
    ProcessResult r;

    // The EFI boot manager: a GRUB image whose embedded configuration prints a marker.
    const fs::path cfg = dir_.path() / "pe-loader.cfg";
    Write(cfg, "serial --unit=0 --speed=115200\nterminal_output serial console\necho \"VELMO-PE-LOADER\"\nhalt\n");
    const std::string modules = "normal configfile serial echo halt terminal";
    fs::create_directories(t / "efi" / "boot");
    r = RunMerged({"grub-mkstandalone", "-O", "x86_64-efi", "--modules=" + modules, "--install-modules=" + modules,
                   "--locales=", "--fonts=", "--themes=", "-o", (t / "efi" / "boot" / "bootx64.efi").string(),
                   "boot/grub/grub.cfg=" + cfg.string()});
    EXPECT_TRUE(r.ok()) << r.output;
    fs::copy_file(t / "efi" / "boot" / "bootx64.efi", t / "bootmgr.efi");

    // sources/boot.wim: a real WIM of a small Windows folder.
    const fs::path system = dir_.path() / "pe-system";
    Write(system / "Windows" / "System32" / "winpeshl.ini", "[LaunchApps]\r\n%SYSTEMDRIVE%\\HBCD\\start.exe\r\n");
    Write(system / "HBCD" / "version.txt", "Hiren's BootCD PE fixture\r\n");
    fs::create_directories(t / "sources");
    r = RunMerged(
        {"wimcapture", system.string(), (t / "sources" / "boot.wim").string(), "Microsoft Windows PE (x64)", "--boot"});
    EXPECT_TRUE(r.ok()) << r.output;

    fs::path iso = dir_.path() / "images" / kDisc;
    fs::create_directories(iso.parent_path());
    r = RunMerged({"xorriso", "-as", "mkisofs", "-iso-level", "4", "-J", "-joliet-long", "-V", "HBCD_PE_X64", "-b",
                   "boot/etfsboot.com", "-no-emul-boot", "-boot-load-size", "8", "-o", iso.string(), t.string()});
    EXPECT_TRUE(r.ok()) << r.output;
    return iso;
  }

  ProcessResult Cli(const std::vector<std::string>& args) { return RunCopiedCli(home(), args); }
  ProcessResult Read(const std::string& path) {
    return RunMerged({"mtype", "-i", stick_.string() + "@@1048576", "::/" + path}, 30000);
  }
  // A file of the stick copied out.
  fs::path CopyOut(const std::string& path) {
    fs::path out = dir_.path() / "out" / path;
    fs::create_directories(out.parent_path());
    ProcessResult r =
        RunMerged({"mcopy", "-n", "-i", stick_.string() + "@@1048576", "::/" + path, out.string()}, 60000);
    EXPECT_TRUE(r.ok()) << path << ": " << r.output;
    return out;
  }

  TempDir dir_;
  fs::path stick_ = dir_.path() / "stick.img";
};

TEST_F(WindowsPeBoot, ThePeDiscIsInstalledThroughItsEntryAndItsBootImageStartsFromMemdisk) {
  const fs::path disc = MakeDisc();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(Cli({"efi", "on"}).ok());
  ASSERT_TRUE(Cli({"deselect", "--all"}).ok());
  ProcessResult assigned = Cli({"assign", kEntry, disc.string()});
  ASSERT_TRUE(assigned.ok()) << assigned.output;
  ASSERT_TRUE(Cli({"select", kEntry}).ok());
  ProcessResult built = Cli({"build-usb", "--image", stick_.string(), "--size", "128M"});
  ASSERT_TRUE(built.ok()) << built.output;
  ASSERT_NE(built.output.find("The USB is Bootable"), std::string::npos) << built.output;

  // The disc is kept whole in the entry's folder; its WIM is the one captured.
  const fs::path wim = CopyOut("HBCDPE/sources/boot.wim");
  EXPECT_EQ(Contents(wim), Contents(tree() / "sources" / "boot.wim"));
  ProcessResult info = RunMerged({"wiminfo", wim.string()}, 30000);
  EXPECT_TRUE(info.ok()) << info.output;
  EXPECT_NE(info.output.find("Microsoft Windows PE (x64)"), std::string::npos) << info.output;
  for (const char* file : {"HBCDPE/bootmgr", "HBCDPE/bootmgr.efi", "HBCDPE/boot/BCD", "HBCDPE/boot/boot.sdi",
                           "HBCDPE/efi/boot/bootx64.efi", "HBCDPE/efi/microsoft/boot/BCD"})
    EXPECT_TRUE(Read(file).ok()) << file;
  ProcessResult inventory = Read("VELMO/softwareWIN.xml");
  EXPECT_NE(inventory.output.find(std::string("ID=\"") + kEntry + "\""), std::string::npos) << inventory.output;

  // The small boot image: the disc's boot manager, its store and its boot program.
  const fs::path mini = CopyOut("boot/hbcdpe.iso");
  ProcessResult listing = RunMerged({"7z", "l", "-ba", "-slt", mini.string()}, 60000);
  ASSERT_TRUE(listing.ok()) << listing.output;
  for (const char* file : {"bootmgr", "boot/BCD", "boot/boot.sdi", "boot/etfsboot.com"})
    EXPECT_NE(listing.output.find(std::string("Path = ") + file + "\n"), std::string::npos) << file << listing.output;
  const fs::path files = dir_.path() / "mini";
  ASSERT_TRUE(RunMerged({"7z", "x", "-y", "-o" + files.string(), mini.string(), "boot/BCD"}, 60000).ok());
  BcdStore store;
  ASSERT_TRUE(store.Open(files / "boot" / "BCD", false)) << store.error();
  EXPECT_EQ(store.GetString(kOsLoader, kBcdSystemRoot).value_or(""), "\\windows");
  EXPECT_EQ(store.GetString(kBcdRamdiskOptions, kBcdSdiPath).value_or(""), "\\boot\\boot.sdi");

  const std::string bios_menu = Read("VELMO/windows.cfg").output;
  EXPECT_NE(bios_menu.find("INITRD /boot/hbcdpe.iso"), std::string::npos) << bios_menu;
  const int index = MenuIndex(bios_menu, "\nlabel Boot from ", "Hiren's BootCD PE");
  ASSERT_GE(index, 0) << bios_menu;

  // SeaBIOS: syslinux.cfg (HD, Tools, Windows, Reboot) -> windows.cfg -> the entry.
  QemuDriver qemu;
  QemuOptions options;
  options.work_dir = dir_.path() / "bios";
  options.media = {"-drive", "file=" + stick_.string() + ",format=raw,if=ide"};
  ASSERT_TRUE(qemu.Start(options)) << qemu.error();
  ASSERT_TRUE(qemu.WaitForScreen(IsVesaMenu, seconds(180))) << qemu.Serial().substr(0, 4000);
  for (const char* key : {"down", "down", "ret"}) qemu.SendKey(key);
  std::this_thread::sleep_for(seconds(2));
  fs::create_directories(FixtureFolder() / "screens");
  qemu.ScreenDump(FixtureFolder() / "screens" / "bios-windows-menu.png");
  for (int i = 0; i <= index; ++i) qemu.SendKey("down");  // after "<==Back"
  const auto started = std::chrono::steady_clock::now();
  qemu.SendKey("ret");
  auto line = qemu.WaitForSerial(" bootmgr=", seconds(180));
  ASSERT_TRUE(line) << qemu.Serial().substr(0, 6000);
  std::this_thread::sleep_for(seconds(1));  // the rest of the line
  line = qemu.WaitForSerial(" bootmgr=", seconds(5));
  ASSERT_TRUE(line);
  // The volume is the small boot image (its id is the entry's folder + "_t"), which
  // memdisk presents as a CD, and the boot manager is where etfsboot.com looks for it.
  EXPECT_EQ(*line, std::string(kBootMarker) + " volume=HBCDPE_t bootmgr=found") << qemu.Serial().substr(0, 6000);
  std::cout << "Windows PE boot image ran after "
            << std::chrono::duration_cast<seconds>(std::chrono::steady_clock::now() - started).count() << " s\n";
  qemu.Quit();
}

// The stand-in's check can fail: it names the volume it was started from, and a volume
// without BOOTMGR in its root folder (only BOOTMGR.EFI, or the boot manager in a folder)
// gets "missing".
TEST_F(WindowsPeBoot, TheBootProgramFindsBootmgrOnlyInTheRootOfTheVolumeItStartedFrom) {
  struct Case {
    const char* volume;
    std::vector<const char*> files;
    const char* report;
  };
  const Case cases[] = {
      {"WITH_BOOTMGR", {"bootmgr", "bootmgr.efi"}, "volume=WITH_BOOTMGR bootmgr=found"},
      {"EFI_ONLY", {"bootmgr.efi", "boot/bootmgr"}, "volume=EFI_ONLY bootmgr=missing"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path files = dir_.path() / ("case" + std::to_string(++n));
    MakeBootProgram(files / "boot" / "etfsboot.com");
    for (const char* file : c.files) Write(files / file, "stand-in\n");
    const fs::path iso = dir_.path() / (std::string(c.volume) + ".iso");
    ProcessResult r =
        RunMerged({"xorriso", "-as", "mkisofs", "-J", "-N", "-l", "-relaxed-filenames", "-V", c.volume, "-b",
                   "boot/etfsboot.com", "-no-emul-boot", "-boot-load-size", "8", "-o", iso.string(), files.string()});
    ASSERT_TRUE(r.ok()) << r.output;
    std::optional<std::string> report = BootReport(iso, "case" + std::to_string(n));
    ASSERT_TRUE(report) << c.volume;
    EXPECT_EQ(*report, std::string(kBootMarker) + " " + c.report);
  }
}

}  // namespace
}  // namespace velmo
