// Needs installed programs: qemu-img
// The QEMU test's command lines, the ISO folder, the virtual hard disk, and a run over a
// stand-in emulator on PATH (what was run, QEMU's first error line, the UEFI firmware
// copy per run). The boots themselves are in tests/e2e.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/context.h"
#include "app/tool_table.h"
#include "platform/process.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"
#include "tools/qemu_test.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Concatenates the argument lists in order.
Args Join(std::initializer_list<Args> parts) {
  Args all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The arguments of default QemuSettings: cirrus graphics, 512 MB, a local-time clock and machine
// pc.
const Args kCommon = {"-vga", "cirrus", "-m", "512", "-rtc", "base=localtime", "-M", "pc"};

TEST(QemuArgumentsTest, UsbTestOrderAndDisks) {
  QemuSettings s;
  const Args stick0 = {"-drive", "file=/dev/sdb,format=raw,if=ide,index=0,snapshot=on"};
  // The third argument is whether KVM can be used, the fourth whether the stick may be written: a
  // writable stick loses snapshot=on, so the guest's writes reach the device.
  EXPECT_EQ(UsbTestArguments(s, "/dev/sdb", false, false), Join({kCommon, {"-usb"}, stick0}));
  EXPECT_EQ(UsbTestArguments(s, "/dev/sdb", false, true),
            Join({kCommon, {"-usb", "-drive", "file=/dev/sdb,format=raw,if=ide,index=0"}}));

  // f12_menu puts '-boot menu=on' ahead of everything else; the virtual disk follows the stick at
  // index=1.
  s.f12_menu = s.kvm = true;
  s.enable_vhd = true;
  s.vhd = "/vm/disk.qcow2";
  // KVM asked for but not usable: left out.
  EXPECT_EQ(UsbTestArguments(s, "/dev/sdb", false, false),
            Join({{"-boot", "menu=on"},
                  kCommon,
                  {"-usb"},
                  stick0,
                  {"-drive", "file=/vm/disk.qcow2,format=qcow2,if=ide,index=1"}}));
  // The virtual disk as first disk: the stick's pair comes first, as the second disk.
  s.use_vhd_hda = true;
  // -enable-kvm now appears after the boot menu option, since KVM is both asked for and usable.
  EXPECT_EQ(UsbTestArguments(s, "/dev/sdb", true, false),
            Join({{"-boot", "menu=on", "-enable-kvm"},
                  kCommon,
                  {"-usb", "-drive", "file=/dev/sdb,format=raw,if=ide,index=1,snapshot=on", "-drive",
                   "file=/vm/disk.qcow2,format=qcow2,if=ide,index=0"}}));
}

TEST(QemuArgumentsTest, ADescriptorSetIsAHostDeviceInItsOwnMode) {
  QemuSettings s;
  // A /dev/fdset path is opened by QEMU with the host_device driver and auto-read-only off; a
  // read-only run adds snapshot=on at the end.
  const std::string spec =
      "file.driver=host_device,file.filename=/dev/fdset/1,file.auto-read-only=off,format=raw,"
      "if=ide,index=0";
  EXPECT_EQ(UsbTestArguments(s, "/dev/fdset/1", false, true), Join({kCommon, {"-usb", "-drive", spec}}));
  EXPECT_EQ(UsbTestArguments(s, "/dev/fdset/1", false, false),
            Join({kCommon, {"-usb", "-drive", spec + ",snapshot=on"}}));
}

TEST(QemuArgumentsTest, IsoTestOrderBootTwiceAndVirtualDisk) {
  QemuSettings s;
  s.memory_mb = 1024;
  s.vga = "std";
  const Args common = {"-vga", "std", "-m", "1024", "-rtc", "base=localtime", "-M", "pc"};
  // The CD-ROM and '-boot d' come before the common arguments.
  EXPECT_EQ(IsoTestArguments(s, "/iso/v.iso", true), Join({{"-cdrom", "/iso/v.iso", "-boot", "d"}, common}));
  s.f12_menu = true;
  s.enable_vhd = true;
  s.vhd = "/vm/Disk.RAW";
  // The virtual disk's format comes from its extension, case ignored: Disk.RAW gives raw.
  EXPECT_EQ(IsoTestArguments(s, "/iso/v.iso", true), Join({{"-boot", "menu=on", "-cdrom", "/iso/v.iso", "-boot", "d"},
                                                           common,
                                                           {"-drive", "file=/vm/Disk.RAW,format=raw,if=ide,index=1"}}));
  s.use_vhd_hda = true;
  s.vhd = "/vm/a,b.vmdk";  // QEMU's drive option doubles a comma in a name
  // Only the last argument is checked; index=0 because use_vhd_hda is on.
  EXPECT_EQ(IsoTestArguments(s, "/iso/v.iso", true).back(), "file=/vm/a,,b.vmdk,format=vmdk,if=ide,index=0");
}

TEST(QemuArgumentsTest, VirtualDiskSizes) {
  const std::pair<const char*, const char*> cases[] = {
      {"512 Mb", "512M"}, {"1 Gb", "1G"}, {"4 Gb", "4G"}, {"32 Gb", "32G"}, {"", ""}};
  // 'N Mb' becomes NM and 'N Gb' NG; empty text stays empty.
  for (const auto& [text, size] : cases) EXPECT_EQ(VirtualDiskSize(text), size) << text;
}

struct QemuRunTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
  fs::path bin = home.path() / "bin";
  fs::path args = home.path() / "qemu-args.txt";
  // A pointer so FakeQemu can set PATH and each later call replace it.
  std::unique_ptr<ScopedPath> path;

  // A stand-in emulator: notes its arguments and the firmware copy, says `error` on
  // standard error, ends with `rc`.
  void FakeQemu(const std::string& name, const std::string& error, int rc) {
    fs::create_directories(bin);
    // One argument per line goes to the args file; for an argument ending in OVMF_VARS.fd, the
    // path after its last 'file=' gets 'vars-copy' noted only if it exists while the script runs.
    // error is put inside single quotes, so it must hold none.
    WriteScript(bin, name,
                "printf '%s\\n' \"$@\" > '" + args.string() +
                    "'\n"
                    "for a in \"$@\"; do case \"$a\" in *OVMF_VARS.fd) f=${a##*file=}; [ -f \"$f\" ] && echo vars-copy "
                    ">> '" +
                    args.string() + "';; esac; done\n" + (error.empty() ? "" : "echo '" + error + "' >&2\n") + "exit " +
                    std::to_string(rc) + "\n");
    path = std::make_unique<ScopedPath>(bin.string() + ":/usr/bin:/bin");
  }
  // The script's notes, one per line; no file gives an empty list.
  Args Ran() {
    Args lines;
    std::istringstream in(ReadText(args).value_or(""));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

// With 64bit off (the default) the test starts the 64-bit emulator too: a 64-bit system
// resets in the 32-bit one.
TEST_F(QemuRunTest, IsoRunLogsTheCommandLineAndRemovesItsRunFolder) {
  FakeQemu("qemu-system-x86_64", "", 0);
  // 768 replaces the default 512 after -m.
  ctx.settings.WriteInt("Qemu", "memoryRAM", 768);
  QemuOutcome o = TestIsoInQemu(ctx, "/iso/velmo.iso", {});
  EXPECT_TRUE(o.ok) << o.reason;
  EXPECT_EQ(Ran(), Join({{"-cdrom", "/iso/velmo.iso", "-boot", "d", "-vga", "cirrus", "-m", "768", "-rtc",
                          "base=localtime", "-M", "pc"}}));
  // The command line starts with the emulator's full path as found on PATH, then the arguments
  // separated by spaces.
  EXPECT_EQ(o.command_line.find((bin / "qemu-system-x86_64").string() + " -cdrom /iso/velmo.iso"), 0u)
      << o.command_line;
  // A successful run shows no message.
  EXPECT_TRUE(ui.messages.empty());
  // Only stderr.txt is left in tools/qemu.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(ctx.tools() / "qemu")) left.push_back(e.path().filename().string());
  // A single entry is expected, so directory order does not matter.
  EXPECT_EQ(left, std::vector<std::string>{"stderr.txt"});
}

TEST_F(QemuRunTest, UsbErrorShowsTheFirstLineAndTheMemoryHint) {
  FakeQemu("qemu-system-x86_64", "qemu-system-x86_64: cannot set up guest memory pc.ram: Cannot allocate memory", 1);
  ctx.settings.WriteBool("Qemu", "64bit", true);
  QemuOutcome o = TestUsbInQemu(ctx, "/dev/sdz", {});
  // QEMU started but ended with 1, so the run is not ok.
  EXPECT_TRUE(o.started);
  EXPECT_FALSE(o.ok);
  ASSERT_EQ(ui.messages.size(), 1u);
  // The message is standard error's first line, a CRLF, then the hint about memory.
  EXPECT_EQ(ui.messages[0].text,
            "qemu-system-x86_64: cannot set up guest memory pc.ram: Cannot allocate memory\r\ndecrease the ram "
            "assigned");
  // 19 characters: 'qemu-system-x86_64' is 18 plus the colon.
  EXPECT_EQ(ReadText(ctx.tools() / "qemu" / "stderr.txt").value_or("").substr(0, 19), "qemu-system-x86_64:");
}

TEST_F(QemuRunTest, UefiRunGetsItsOwnFirmwareVariables) {
  if (!FindOvmf()) GTEST_SKIP() << "OVMF is not installed";
  FakeQemu("qemu-system-x86_64", "", 0);  // 64bit is off: UEFI takes the 64-bit emulator anyway
  QemuRunOptions options;
  options.uefi = true;
  QemuOutcome o = TestIsoInQemu(ctx, "/iso/velmo.iso", options);
  EXPECT_TRUE(o.ok) << o.reason;
  Args ran = Ran();
  ASSERT_GE(ran.size(), 4u);
  // Noted last, so the writable variables file existed while the script ran.
  EXPECT_EQ(ran.back(), "vars-copy");  // the copy existed while QEMU ran
  // rfind(..., 0) == 0 tests a prefix: the writable variables sit in a run- folder under
  // tools/qemu.
  EXPECT_EQ(ran[ran.size() - 2].rfind("if=pflash,format=raw,file=" + (ctx.tools() / "qemu" / "run-").string(), 0), 0u)
      << ran[ran.size() - 2];
  // The firmware code is attached read-only from the installed OVMF files.
  EXPECT_NE(std::find(ran.begin(), ran.end(), "if=pflash,format=raw,readonly=on,file=" + FindOvmf()->code.string()),
            ran.end());
}

TEST_F(QemuRunTest, AnOpenDiskIsInheritedByQemuOnly) {
  fs::create_directories(bin);
  const fs::path disk = home.path() / "disk.img";
  std::ofstream(disk) << "stick";
  // O_CLOEXEC keeps the descriptor from any exec'd program, so QEMU can only hold it if the run
  // passes it on.
  const int fd = ::open(disk.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The stand-in notes its arguments and what its descriptor of that number is.
  WriteScript(bin, "qemu-system-x86_64",
              "printf '%s\\n' \"$@\" > '" + args.string() + "'\nreadlink /proc/$$/fd/" + std::to_string(fd) + " >> '" +
                  args.string() + "'\n");
  path = std::make_unique<ScopedPath>(bin.string() + ":/usr/bin:/bin");
  QemuRunOptions options;
  // The script's readlink of /proc/$$/fd/N shows which file, if any, the started process holds at
  // that number.
  options.disk_fd = fd;
  options.writable = true;
  QemuOutcome o = TestUsbInQemu(ctx, "/dev/sdz", options);
  EXPECT_TRUE(o.ok) << o.reason;
  // -add-fd with set=1 comes first, the writable drive has no snapshot=on, and the last line, the
  // disk's path, shows the descriptor was open in QEMU.
  EXPECT_EQ(Ran(),
            Join({{"-add-fd", "fd=" + std::to_string(fd) + ",set=1"},
                  kCommon,
                  {"-usb", "-drive",
                   "file.driver=host_device,file.filename=/dev/fdset/1,file.auto-read-only=off,format=raw,if=ide,"
                   "index=0",
                   disk.string()}}));
  // The caller's descriptor stays closed on exec for every other program.
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
}

// Without its display module QEMU either ends at once or serves its screen over VNC,
// which nobody sees: the run is ended and the person told, in a message and in the
// status bar, instead of QEMU's first line.
TEST_F(QemuRunTest, NoDisplayModuleIsSaidInTheMessageAndTheStatus) {
  const std::string missing =
      "echo 'qemu: module ui-ui-gtk not found, do you want to install qemu-system-gui package?' >&2\n";
  // The first case would sleep 120 s and then touch still-ran, so the file only appears if the run
  // waits for QEMU instead of ending it; the second exits with QEMU's display error.
  const std::pair<const char*, std::string> cases[] = {
      {"VNC instead of a window", missing + "echo 'VNC server running on 127.0.0.1:5900' >&2\nsleep 120\ntouch '" +
                                      (home.path() / "still-ran").string() + "'\n"},
      {"a display named that is not there",
       missing + "echo \"qemu-system-x86_64: Display 'gtk' is not available.\" >&2\nexit 1\n"},
  };
  fs::create_directories(bin);
  ScopedPath on_path(bin.string() + ":/usr/bin:/bin");
  for (const auto& [what, script] : cases) {
    // Each case overwrites the same script.
    WriteScript(bin, "qemu-system-x86_64", script);
    ui.messages.clear();
    QemuOutcome o = TestIsoInQemu(ctx, "/iso/velmo.iso", {});
    EXPECT_TRUE(o.no_display) << what;
    EXPECT_FALSE(o.ok) << what;
    ASSERT_EQ(ui.messages.size(), 1u) << what;
    EXPECT_EQ(ui.messages[0].text, kQemuNoDisplay) << what;
    EXPECT_EQ(ui.status[kPanelActivity], kQemuNoDisplay) << what;
    EXPECT_FALSE(fs::exists(home.path() / "still-ran")) << what << ": QEMU was left running";
  }
  // QEMU's own lines of it.
  EXPECT_TRUE(QemuLacksDisplay("VNC server running on ::1:5900"));
  // A VNC server line or a named display that is not available both mean no display.
  EXPECT_TRUE(QemuLacksDisplay("qemu-system-x86_64: Display 'sdl' is not available."));
  // The module line alone, and other errors, are not taken as lacking a display.
  EXPECT_FALSE(QemuLacksDisplay("qemu: module ui-ui-gtk not found, do you want to install qemu-system-gui package?"));
  EXPECT_FALSE(QemuLacksDisplay("qemu-system-x86_64: cannot set up guest memory pc.ram: Cannot allocate memory"));
}

TEST_F(QemuRunTest, MissingEmulatorSaysSo) {
  fs::create_directories(bin);
  // PATH holds only the empty bin folder, so no emulator can be found.
  ScopedPath only(bin.string());
  QemuOutcome o = TestIsoInQemu(ctx, "/iso/velmo.iso", {});
  EXPECT_FALSE(o.started);
  EXPECT_TRUE(ui.Showed("Qemu is not present. Update VELMO_1!"));
}

TEST_F(QemuRunTest, IsoFolderFallsBackAndFollowsTheChoice) {
  // The saved ISO folder does not exist.
  ctx.settings.WriteString("ISO", "ISO_VELMO", (home.path() / "gone").string());
  // It falls back to ISO in the home folder, creates it and saves it in the settings.
  EXPECT_EQ(TestIsoFolder(ctx), home.path() / "ISO");
  EXPECT_TRUE(fs::is_directory(home.path() / "ISO"));
  EXPECT_EQ(ctx.settings.ReadString("ISO", "ISO_VELMO"), (home.path() / "ISO").string());
  fs::create_directories(home.path() / "other");
  ui.choices = {(home.path() / "other" / "velmo.iso").string()};
  EXPECT_EQ(ChooseIsoToTest(ctx), (home.path() / "other" / "velmo.iso").string());
  // The setting follows the chosen file's folder.
  EXPECT_EQ(ctx.settings.ReadString("ISO", "ISO_VELMO"), (home.path() / "other").string());
  ui.choices = {std::nullopt};
  // Cancelling the dialog gives no file.
  EXPECT_FALSE(ChooseIsoToTest(ctx));
}

TEST_F(QemuRunTest, BuildVirtualDiskWithQemuImg) {
  if (!ResolveTool("qemu-img")) GTEST_SKIP() << "qemu-img is not installed";
  fs::path disk = home.path() / "vhd.raw";
  // 4 Gb is 4 << 30 = 4294967296 bytes, and a raw image has exactly that size.
  ASSERT_TRUE(BuildVirtualDisk(ctx, "raw", "4 Gb", disk));
  EXPECT_EQ(fs::file_size(disk), std::uintmax_t(4) << 30);
  // The settings then point at the new disk and turn it on.
  EXPECT_EQ(ctx.settings.ReadString("Qemu", "PositionVirtualHD"), disk.string());
  EXPECT_TRUE(ctx.settings.ReadBool("Qemu", "EnableVHD", false));
  // An unknown format fails with one message.
  EXPECT_FALSE(BuildVirtualDisk(ctx, "nosuchformat", "512 Mb", home.path() / "x.img"));
  EXPECT_EQ(ui.messages.size(), 1u);
}

}  // namespace
}  // namespace velmo
