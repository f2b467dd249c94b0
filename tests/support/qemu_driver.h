#pragma once
// Drives one headless QEMU for end-to-end boots: started with its monitor on a Unix
// socket and its serial console in a file, it takes key presses and screendumps and
// waits (with a deadline) for a line on the serial console; it is killed when the
// driver goes. No KVM here: software emulation, so keep boots short and at most two
// machines at once on two cores.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmo {

struct QemuOptions {
  std::string program = "qemu-system-x86_64";
  int memory_mb = 512;
  // The boot medium and firmware arguments ("-cdrom", "x.iso", "-boot", "d" ...).
  std::vector<std::string> media;
  // Where the serial console, the monitor socket and QEMU's own output go.
  std::filesystem::path work_dir;
  // Off: a guest that restarts boots again from its firmware instead of ending QEMU.
  bool no_reboot = true;
};

// OVMF, the UEFI firmware of the boots under UEFI.
inline constexpr const char* kOvmfCode = "/usr/share/OVMF/OVMF_CODE_4M.fd";
inline constexpr const char* kOvmfVars = "/usr/share/OVMF/OVMF_VARS_4M.fd";
bool OvmfInstalled();
// QEMU's firmware drives for a boot under UEFI: OVMF's code, read-only, and a fresh copy
// of its variable store, made in `work_dir`.
std::vector<std::string> OvmfFirmware(const std::filesystem::path& work_dir);

// OVMF with Secure Boot enforced and Microsoft's keys enrolled (Debian's ".ms" builds),
// which need the q35 machine with SMM and a secure flash.
inline constexpr const char* kOvmfSecureCode = "/usr/share/OVMF/OVMF_CODE_4M.ms.fd";
inline constexpr const char* kOvmfSecureVars = "/usr/share/OVMF/OVMF_VARS_4M.ms.fd";
bool OvmfSecureBootInstalled();
std::vector<std::string> OvmfSecureBootFirmware(const std::filesystem::path& work_dir);

// A screendump read back: size and pixels (RGB).
struct Screen {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // Number of distinct colours (capped at 4096): a blank screen has one.
  int Colours() const;
};

// The BIOS menus' screen: vesamenu draws its 640x480 background in more colours than
// text has (SeaBIOS and isolinux's text screens are 720x400).
inline bool IsVesaMenu(const Screen& s) { return s.width == 640 && s.height == 480 && s.Colours() > 8; }

class QemuDriver {
 public:
  QemuDriver() = default;
  ~QemuDriver();
  QemuDriver(const QemuDriver&) = delete;
  QemuDriver& operator=(const QemuDriver&) = delete;

  // Starts the machine; false (with error()) when QEMU is missing or did not come up.
  bool Start(const QemuOptions& options);
  // Drives a machine someone else started (velmo-cli test-iso --headless) through its
  // monitor socket; screendumps go to `work_dir`. Running() is then "the monitor answers".
  bool Attach(const std::filesystem::path& monitor_socket, const std::filesystem::path& work_dir);
  // Ends the machine through its monitor ("quit").
  bool Quit();
  // Restarts the machine as its reset button does ("system_reset"): for a program that
  // never ends by itself (memtest86+).
  bool Reset();
  // One key as the monitor names it: "ret", "down", "up", "esc", "a" ...
  bool SendKey(const std::string& key);
  // A screendump in QEMU's PPM form, read back; with `png` also saved as PNG there.
  std::optional<Screen> ScreenDump(const std::optional<std::filesystem::path>& png = std::nullopt);
  // Polls until `predicate` holds for a screendump or the deadline passes.
  template <typename P>
  std::optional<Screen> WaitForScreen(P predicate, std::chrono::seconds deadline);
  // Waits until the serial console holds a line containing `marker`; returns that line.
  std::optional<std::string> WaitForSerial(const std::string& marker, std::chrono::seconds deadline);
  std::string Serial() const;
  bool Running();
  // Kills the machine (and waits for it).
  void Kill();

  const std::string& error() const { return error_; }
  const std::filesystem::path& serial_file() const { return serial_; }

 private:
  std::optional<std::string> Monitor(const std::string& command);

  pid_t pid_ = -1;
  bool attached_ = false;
  int monitor_fd_ = -1;
  std::filesystem::path serial_, socket_, work_dir_;
  std::string error_;
};

template <typename P>
std::optional<Screen> QemuDriver::WaitForScreen(P predicate, std::chrono::seconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end && Running()) {
    if (auto screen = ScreenDump(); screen && predicate(*screen)) return screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return std::nullopt;
}

}  // namespace velmo
