#pragma once
// The text of a QEMU screen, read as a person reads it: a screendump made grey, its
// contrast stretched and enlarged (ImageMagick), then read by tesseract line by line
// (page mode 6 keeps the highlighted row of a menu).

#include <chrono>
#include <optional>
#include <string>

#include "support/qemu_driver.h"

namespace velmo {

// True when convert and tesseract are installed.
bool ScreenTextAvailable();
// The text of the screen now; empty when the dump or the reading failed.
std::string ScreenText(QemuDriver& qemu);
// Reads the screen until its text holds `words` (ignoring case) or the deadline passes.
std::optional<std::string> WaitForScreenText(QemuDriver& qemu, const std::string& words, std::chrono::seconds deadline);

}  // namespace velmo
