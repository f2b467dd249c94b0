#pragma once
// The QEMU test: boots the chosen stick (its whole block device, or a stick image file)
// or a multiboot ISO image in the emulator, with the options of section Qemu of the
// settings. The argument order is the one users of the Windows program know; where
// QEMU 7 no longer takes an option the current spelling stands in its place:
//   "-localtime"           -> "-rtc" "base=localtime"
//   "-hda"/"-hdb" DISK     -> "-drive" "file=DISK,format=raw,if=ide,index=0|1[,snapshot=on]"
// The stick is opened read-only (QEMU's snapshot: the guest's writes go to a scratch
// overlay) unless the person asks for write access; a virtual hard disk is always
// writable. "-enable-kvm" is passed only when /dev/kvm is usable; otherwise the report
// says that QEMU runs without it.
//
// "Test in UEFI" boots the same target with OVMF: its code read-only and a fresh copy of
// its variable store for each run. Each run has a folder of its own under tools/qemu
// (removed at the end) for that copy and, when headless, the monitor socket and the
// serial log; QEMU's own messages go to tools/qemu/stderr.txt and its first line is shown.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

struct AppContext;
struct DeviceSystem;
class Settings;

struct QemuSettings {
  long long memory_mb = 512;  // memoryRAM
  std::string vga = "cirrus";
  bool wide = false;  // 64bit
  bool f12_menu = false;
  bool kvm = false;
  bool enable_vhd = false;
  std::string vhd;  // PositionVirtualHD (only read when enable_vhd)
  bool use_vhd_hda = false;
};

QemuSettings ReadQemuSettings(const Settings& settings);

// One IDE disk: the stick or image (raw) or a virtual hard disk (format from its name:
// .qcow2, .vmdk, else raw). A descriptor handed to QEMU ("/dev/fdset/N") is a raw host
// device, opened only in the mode of its descriptor.
std::vector<std::string> DiskArguments(const std::string& file, int index, bool read_only);

// The parameters of "Test USB" and "Test ISO", in the order the QEMU menu always used.
std::vector<std::string> UsbTestArguments(const QemuSettings& s, const std::string& disk, bool kvm_usable,
                                          bool writable);
std::vector<std::string> IsoTestArguments(const QemuSettings& s, const std::string& iso, bool kvm_usable);

// OVMF's files on this system (4 MB build first); nothing when the ovmf package is missing.
struct OvmfFiles {
  std::filesystem::path code, vars;
};
std::optional<OvmfFiles> FindOvmf();

struct QemuRunOptions {
  bool uefi = false;
  // No window: the monitor on a Unix socket and the serial console in a file, both in
  // the run's folder; `on_started` is told where they are once QEMU runs.
  bool headless = false;
  bool writable = false;  // the stick may be written by the guest
  // The stick's disk, already open (OpenDiskForQemu): QEMU gets the descriptor (-add-fd,
  // /dev/fdset/1) instead of the disk's path. -1: QEMU opens the disk (an image file).
  int disk_fd = -1;
  std::function<void(const std::filesystem::path& monitor, const std::filesystem::path& serial)> on_started;
  const std::atomic<bool>* cancel = nullptr;  // ends QEMU
};

struct QemuOutcome {
  bool started = false;      // QEMU ran
  bool ok = false;           // and ended with exit code 0
  bool no_display = false;   // it had no window to show (kQemuNoDisplay) and was ended
  std::string command_line;  // as logged
  std::string first_error;   // first line of stderr.txt, when there was one
  std::string reason;        // why it did not run
};

// What the person is told (a message and status panel 1) when QEMU cannot show its
// window because its display module is missing: QEMU then either ends at once ("Display
// 'gtk' is not available") or, asked for no display, quietly serves its screen over VNC,
// which nobody sees; such a QEMU is ended.
inline constexpr const char* kQemuNoDisplay =
    "QEMU cannot show its window: its display module is missing (install the Debian package qemu-system-gui)";
// Whether a line of QEMU's output says that it has no display module to show its window
// with (a windowed run only: a headless one asks for no display).
bool QemuLacksDisplay(const std::string& line);

// The run of "Test USB" once the disk is chosen (a block device such as /dev/sdb, or an
// image): QEMU boots it with the settings' options, and the outcome says how it ended.
QemuOutcome TestUsbInQemu(AppContext& ctx, const std::string& disk, const QemuRunOptions& options);
// TestUsbInQemu of a stick's block device, opened for QEMU first (OpenDiskForQemu: in
// this process when it may, else through velmo-helper); a disk that cannot be opened
// gives its reason and no run.
QemuOutcome TestStickInQemu(AppContext& ctx, const DeviceSystem& system, const std::string& disk,
                            const QemuRunOptions& options);
// The run of "Test ISO" for an image already chosen (see ChooseIsoToTest).
QemuOutcome TestIsoInQemu(AppContext& ctx, const std::string& iso, const QemuRunOptions& options);

// The starting folder of "Open VELMO ISO": ISO/ISO_VELMO (default ProgramFolder); when
// that folder does not exist, ProgramFolder/ISO (created) is stored and used.
std::filesystem::path TestIsoFolder(AppContext& ctx);
// "Open VELMO ISO" in TestIsoFolder; the chosen file's folder is stored as ISO_VELMO
// when it differs. Nothing when the person cancels.
std::optional<std::string> ChooseIsoToTest(AppContext& ctx);

// `DiskImageDialog`'s size: the memory text without its last character and without spaces
// ("512 Mb" -> "512M", "32 Gb" -> "32G").
std::string VirtualDiskSize(const std::string& memory_text);
// `DiskImageDialog`'s Save: qemu-img create -f FORMAT PATH SIZE; on success stores
// PositionVirtualHD and EnableVHD = true. False (with a message) when qemu-img failed.
bool BuildVirtualDisk(AppContext& ctx, const std::string& format, const std::string& memory_text,
                      const std::filesystem::path& path);

}  // namespace velmo
