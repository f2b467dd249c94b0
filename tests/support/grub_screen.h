#pragma once
// Key presses on a boot menu drawn by GRUB 2 under OVMF, timed by what the screen shows
// rather than by fixed pauses: software emulation draws at a speed that depends on the
// load of the machine.

#include "support/qemu_driver.h"

namespace velmo {

// The GRUB menu is up when its highlight bar is drawn: rows crossed by a long run of one
// light grey (the frame around the entries is a single line of it).
bool IsGrubMenu(const Screen& screen);

// Presses `key` and waits until the screen changes (at most 20 seconds), then lets the
// drawing settle. A key that changes nothing (up on the first entry) waits the whole time.
void PressAndWait(QemuDriver& qemu, const std::string& key);

}  // namespace velmo
