#pragma once
// The automatic shutdown after a build: whether it is wanted (USB/Shutdown for a stick,
// ISO/Shutdown for an image), the ten-second countdown of `ShutdownDialog` as plain state, and
// `ShutdownNow`, which powers the computer off with "systemctl poweroff" (an argument
// vector, no shell).
//
// The power-off itself is a replaceable command, so that tests of the countdown and of
// the window never switch anything off: SetPowerOffCommand swaps it for the life of a
// test (ScopedPowerOff restores the real one).

#include <functional>
#include <string>

namespace velmo {

struct AppContext;

// The setting of the menu item "Enable auto shutdown" of the USB menu (usb_build) or of
// the ISO menu.
bool ShutdownWanted(AppContext& ctx, bool usb_build);

// What ShutdownNow runs: returns the command's exit code.
using PowerOffCommand = std::function<int(AppContext&)>;
// Replaces the command; an empty one restores "systemctl poweroff". Returns the old one.
PowerOffCommand SetPowerOffCommand(PowerOffCommand command);

class ScopedPowerOff {
 public:
  explicit ScopedPowerOff(PowerOffCommand command) : old_(SetPowerOffCommand(std::move(command))) {}
  ~ScopedPowerOff() { SetPowerOffCommand(std::move(old_)); }
  ScopedPowerOff(const ScopedPowerOff&) = delete;
  ScopedPowerOff& operator=(const ScopedPowerOff&) = delete;

 private:
  PowerOffCommand old_;
};

// `ShutdownNow`: logs and runs the power-off command; its exit code (-1 when the
// program is missing or could not start).
int ShutdownNow(AppContext& ctx);

// The countdown of `ShutdownDialog`: 10 seconds, one Tick per second.
class ShutdownCountdown {
 public:
  static constexpr int kSeconds = 10;
  int SecondsLeft = kSeconds;
  // "Time remaining: N"
  std::string Label(const AppContext* ctx = nullptr) const;
  // One second has passed: true when the countdown has just reached 0 (power off now).
  bool Tick() { return SecondsLeft > 0 && --SecondsLeft == 0; }
};

}  // namespace velmo
