// Needs installed programs: 7z xorriso mtools grub-mkstandalone qemu-system-x86_64
// End-to-end: two Windows installers on one stick image, each added by its own
// "velmo-cli build-usb" run. The installer-shaped images are made here: sources/ with a
// small file standing in for boot.wim, boot/BCD written with the BCD store editor,
// bootmgr, and efi/boot/bootx64.efi, a small GRUB image that prints its marker on the
// serial console. The first installer takes the standard names, the second keeps its own
// folder; both are listed in the Windows inventory. Under OVMF the stick's GRUB 2 menu
// leads to the Windows entry, which chain-loads the default installer's loader. After
// "velmo-cli uninstall" of the default one, the other carries the standard names and
// the same menu entry boots its loader.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "builder/windows/bcd_store.h"
#include "platform/process.h"
#include "support/grub_screen.h"
#include "support/program_folder.h"
#include "support/qemu_driver.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kFirst = "s-win-INS-0901-01";
constexpr const char* kSecond = "s-win-INS-0902-01";
constexpr const char* kLoaderMarker = "VELMO-WINDOWS-LOADER ";
constexpr const char* kOsLoader = "{7619dcc9-fafe-11d9-b411-000476eba25f}";

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class WindowsStickBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xorriso", "grub-mkstandalone", "mtype", "7z"})
      if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    if (!fs::is_directory("/usr/lib/grub/x86_64-efi")) GTEST_SKIP() << "GRUB's x86_64-efi modules are not installed";
    CopyBuiltProgramFolder(home());
    // The installers come from the test's own catalogue; their template is the shipped one.
    EncipherInto(fs::path(VELMO_TEST_DATA) / "windows" / "QIX_WIN.xml", home() / "CFG" / "QIX_WIN.xml");
  }

  fs::path home() const { return dir_.path() / "home"; }

  // An installer-shaped image whose loader prints kLoaderMarker + `name`.
  fs::path MakeInstaller(const std::string& name) {
    const fs::path tree = dir_.path() / ("tree-" + name);
    Write(tree / "sources" / "boot.wim", "wim of " + name);
    Write(tree / "bootmgr", "boot manager of " + name);
    Write(tree / "boot" / "boot.sdi", "sdi");
    BcdStore store;
    EXPECT_TRUE(store.Create(tree / "boot" / "BCD")) << store.error();
    EXPECT_TRUE(store.AddObject(kOsLoader, kBcdTypeOsLoader));
    EXPECT_TRUE(store.SetString(kOsLoader, kBcdApplicationPath, "\\sources\\boot.wim"));
    EXPECT_TRUE(store.SetString(kOsLoader, kBcdSystemRoot, "\\windows"));
    EXPECT_TRUE(store.Commit()) << store.error();
    const fs::path cfg = dir_.path() / ("loader-" + name + ".cfg");
    Write(cfg, "serial --unit=0 --speed=115200\nterminal_output serial console\necho \"" + std::string(kLoaderMarker) +
                   name + "\"\nsleep 1\nhalt\n");
    // Built into the image itself: the embedded configuration needs no module file.
    const std::string modules = "normal configfile serial echo sleep halt terminal";
    fs::create_directories(tree / "efi" / "boot");
    ProcessResult r =
        RunMerged({"grub-mkstandalone", "-O", "x86_64-efi", "--modules=" + modules, "--install-modules=" + modules,
                   "--locales=", "--fonts=", "--themes=", "-o", (tree / "efi" / "boot" / "bootx64.efi").string(),
                   "boot/grub/grub.cfg=" + cfg.string()});
    EXPECT_TRUE(r.ok()) << r.output;
    fs::path iso = dir_.path() / "images" / ("velmo-win-" + name + ".iso");
    fs::create_directories(iso.parent_path());
    r = RunMerged(
        {"xorriso", "-as", "mkisofs", "-R", "-J", "-V", "VELMO_WIN_" + name, "-o", iso.string(), tree.string()});
    EXPECT_TRUE(r.ok()) << r.output;
    return iso;
  }

  // velmo-cli --home HOME --yes ARGS..., as a person types it.
  ProcessResult Cli(const std::vector<std::string>& args) { return RunCopiedCli(home(), args); }
  void Install(const std::string& id, const fs::path& image, bool create) {
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"deselect", "--all"}, {"assign", id, image.string()}, {"select", id}}) {
      ProcessResult r = Cli(step);
      ASSERT_TRUE(r.ok()) << step[0] << ": " << r.output;
    }
    std::vector<std::string> build = {"build-usb", "--image", stick_.string()};
    if (create) build.insert(build.end(), {"--size", "128M"});
    ProcessResult built = Cli(build);
    ASSERT_TRUE(built.ok()) << built.output;
    ASSERT_NE(built.output.find("The USB is Bootable"), std::string::npos) << built.output;
  }
  // A file of the stick image, read with mtools.
  ProcessResult Read(const std::string& path) {
    return RunMerged({"mtype", "-i", stick_.string() + "@@1048576", "::/" + path}, 30000);
  }
  bool Exists(const std::string& path) {
    return RunMerged({"mdir", "-b", "-i", stick_.string() + "@@1048576", "::/" + path}, 30000).ok();
  }

  // Under OVMF: the main menu opens with the Windows menu, which lists the back entry,
  // then the installers in the order they came; the first one's file opens with its own
  // back entry, then the entry that chains its loader, whose marker names `name`.
  void ExpectUefiBootOf(const std::string& name, const std::string& work) {
    QemuDriver qemu;
    QemuOptions options;
    options.work_dir = dir_.path() / work;
    options.media = OvmfFirmware(options.work_dir);
    options.media.insert(options.media.end(), {"-drive", "file=" + stick_.string() + ",format=raw"});
    ASSERT_TRUE(qemu.Start(options)) << qemu.error();
    ASSERT_TRUE(qemu.WaitForSerial("Welcome to GRUB", seconds(180))) << qemu.Serial();
    ASSERT_TRUE(qemu.WaitForScreen(IsGrubMenu, seconds(120))) << qemu.Serial().substr(0, 4000);
    PressAndWait(qemu, "up");
    for (const char* key : {"ret", "down", "ret", "down"}) PressAndWait(qemu, key);
    qemu.SendKey("ret");
    auto marker = qemu.WaitForSerial(kLoaderMarker, seconds(180));
    if (!marker) qemu.ScreenDump(dir_.path() / (work + ".png"));
    ASSERT_TRUE(marker) << qemu.Serial().substr(0, 4000);
    EXPECT_NE(marker->find(std::string(kLoaderMarker) + name), std::string::npos) << *marker;
    qemu.Quit();
  }

  TempDir dir_;
  fs::path stick_ = dir_.path() / "stick.img";
};

TEST_F(WindowsStickBoot, TheDefaultInstallerBootsUnderUefiAndTheNextTakesOverWhenItGoes) {
  const fs::path first = MakeInstaller("A"), second = MakeInstaller("B");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(Cli({"efi", "on"}).ok());
  Install(kFirst, first, true);
  Install(kSecond, second, false);
  ASSERT_FALSE(HasFailure());

  // The first holds the standard names, the second its own folder.
  EXPECT_EQ(Read("sources/boot.wim").output, "wim of A");
  EXPECT_EQ(Read("sources/recovery.txt").output, std::string("ID|") + kFirst + "\r\n");
  EXPECT_EQ(Read("boot/QUILLON.COM").output, "BCD:c:\\boot\\BCDA\r\nSRC:c:\\WINA\r\nEFI:NotFound\r\n");
  EXPECT_TRUE(Exists("boot/BCD"));
  EXPECT_FALSE(Exists("WINA"));
  EXPECT_EQ(Read("WINB/boot.wim").output, "wim of B");
  EXPECT_TRUE(Exists("boot/BCDB"));
  // Each image's marker names it.
  EXPECT_TRUE(Read(std::string("sources/") + kFirst + ".txt").ok());
  EXPECT_TRUE(Read(std::string("WINB/") + kSecond + ".txt").ok());
  // Both are in the Windows inventory, and the helper state is there (enciphered).
  ProcessResult inventory = Read("VELMO/softwareWIN.xml");
  ASSERT_TRUE(inventory.ok()) << inventory.output;
  EXPECT_NE(inventory.output.find(std::string("ID=\"") + kFirst + "\""), std::string::npos) << inventory.output;
  EXPECT_NE(inventory.output.find(std::string("ID=\"") + kSecond + "\""), std::string::npos) << inventory.output;
  ProcessResult state = Read("boot/QIX_qln.xml");
  ASSERT_TRUE(state.ok()) << state.output;
  EXPECT_EQ(state.output.find(kSecond), std::string::npos) << "stored in the clear";
  ProcessResult menu = Read("boot/grub/windows.cfg");
  EXPECT_NE(menu.output.find(std::string("configfile /boot/grub/") + kFirst + ".cfg"), std::string::npos)
      << menu.output;

  // Under OVMF the Windows entry chains the default installer's loader.
  ASSERT_NO_FATAL_FAILURE(ExpectUefiBootOf("A", "uefi"));

  // The default installer goes: the other one takes the standard names, its marker and
  // its line in the inventories stay, the removed one is in no list any more.
  ProcessResult removed = Cli({"uninstall", kFirst, "--image", stick_.string()});
  ASSERT_TRUE(removed.ok()) << removed.output;
  EXPECT_FALSE(Exists("WINA"));
  EXPECT_FALSE(Exists("WINB"));
  EXPECT_FALSE(Exists("boot/BCDB"));
  EXPECT_TRUE(Exists("boot/BCD"));
  EXPECT_EQ(Read("sources/boot.wim").output, "wim of B");
  EXPECT_TRUE(Read(std::string("sources/") + kSecond + ".txt").ok());
  EXPECT_EQ(Read("sources/recovery.txt").output, std::string("ID|") + kSecond + "\r\n");
  EXPECT_EQ(Read("boot/QUILLON.COM").output, "BCD:c:\\boot\\BCDB\r\nSRC:c:\\WINB\r\nEFI:NotFound\r\n");
  inventory = Read("VELMO/softwareWIN.xml");
  EXPECT_EQ(inventory.output.find(kFirst), std::string::npos) << inventory.output;
  EXPECT_NE(inventory.output.find(kSecond), std::string::npos) << inventory.output;
  ProcessResult boot_list = Read("boot/QIX_QLN_EFI.COM");
  EXPECT_EQ(boot_list.output.find(kFirst), std::string::npos) << boot_list.output;
  EXPECT_NE(boot_list.output.find(kSecond), std::string::npos) << boot_list.output;
  menu = Read("boot/grub/windows.cfg");
  EXPECT_EQ(menu.output.find(std::string("configfile /boot/grub/") + kFirst + ".cfg"), std::string::npos)
      << menu.output;
  ASSERT_FALSE(HasFailure());
  // The same Windows entry of the menu now chains the other installer's loader.
  ASSERT_NO_FATAL_FAILURE(ExpectUefiBootOf("B", "uefi-after"));
}

}  // namespace
}  // namespace velmo
