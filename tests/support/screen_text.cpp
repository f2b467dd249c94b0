#include "support/screen_text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

bool ScreenTextAvailable() { return !FindProgram("convert").empty() && !FindProgram("tesseract").empty(); }

std::string ScreenText(QemuDriver& qemu) {
  static std::atomic<int> counter{0};
  const fs::path dir = qemu.serial_file().parent_path();
  const std::string n = std::to_string(counter++);
  const fs::path shot = dir / ("text-" + n + ".png");
  const fs::path grey = dir / ("text-" + n + "-grey.png");
  if (!qemu.ScreenDump(shot)) return {};
  ProcessOptions options;
  options.mode = LaunchMode::ReadHidden;
  options.timeout_ms = 60000;
  if (!RunProcess({"convert", shot.string(), "-colorspace", "Gray", "-auto-level", "-resize", "300%", grey.string()},
                  options)
           .ok())
    return {};
  ProcessResult read = RunProcess({"tesseract", grey.string(), "-", "--psm", "6"}, options);
  return read.ok() ? read.output : std::string();
}

std::optional<std::string> WaitForScreenText(QemuDriver& qemu, const std::string& words,
                                             std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  const std::string wanted = Lower(words);
  while (std::chrono::steady_clock::now() < end && qemu.Running()) {
    std::string text = ScreenText(qemu);
    if (Lower(text).find(wanted) != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return std::nullopt;
}

}  // namespace velmo
