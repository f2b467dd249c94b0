/*
 * Reads GRUB's state from QEMU screen dumps and times key presses by watching for pixel changes,
 * keeping no state between calls.
 */
#include "support/grub_screen.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace velmo {

bool IsGrubMenu(const Screen& screen) {
  int bar_rows = 0;
  for (int y = 0; y < screen.height; ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < screen.width; ++x) {
      const unsigned char* p = &screen.rgb[(static_cast<size_t>(y) * screen.width + x) * 3];
      bool grey = p[0] > 150 && p[0] == p[1] && p[1] == p[2];
      run = grey ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    // A run must cover more than half the width with equal-channel grey above 150: on an
    // 800-pixel-wide screen that is at least 401 pixels, and 8 such rows count as a menu.
    if (longest > screen.width / 2) ++bar_rows;
  }
  return bar_rows >= 8;
}

void PressAndWait(QemuDriver& qemu, const std::string& key) {
  using std::chrono::milliseconds;
  std::optional<Screen> before = qemu.ScreenDump();
  qemu.SendKey(key);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end && qemu.Running()) {
    std::this_thread::sleep_for(milliseconds(300));
    std::optional<Screen> now = qemu.ScreenDump();
    // Without a first dump there is nothing to compare, so the loop runs until the 20 seconds end
    // or QEMU stops.
    if (before && now && now->rgb != before->rgb) break;
  }
  std::this_thread::sleep_for(milliseconds(800));
}

}  // namespace velmo
