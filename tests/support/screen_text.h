#pragma once
// The text of a QEMU screen, read as a person reads it: a screendump made grey, its
// contrast stretched and enlarged (ImageMagick), then read by tesseract line by line
// (page mode 6 keeps the highlighted row of a menu).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/qemu_driver.h"

namespace velmo {

// True when convert and tesseract are installed.
bool ScreenTextAvailable();
// The text of the screen now; empty when the dump or the reading failed.
std::string ScreenText(QemuDriver& qemu);
// The text of a screen taken earlier.
std::string TextOf(const Screen& screen, const std::filesystem::path& work_dir);
// Every different screen shown during `span` (screendumps taken as fast as QEMU answers),
// for text that stays up for less time than reading it takes.
std::vector<Screen> CollectScreens(QemuDriver& qemu, std::chrono::seconds span);
// Reads the screen until its text holds `words` (ignoring case) or the deadline passes.
std::optional<std::string> WaitForScreenText(QemuDriver& qemu, const std::string& words, std::chrono::seconds deadline);

}  // namespace velmo
