/*
 * Turns QEMU screens into text with ImageMagick's convert and tesseract. ScreenText dumps the live
 * screen as a PNG beside the serial file, and TextOf first writes a kept Screen as a binary PPM in
 * the work folder. Both hand that image to Read, which makes a grey, contrast-stretched copy three
 * times the size and returns what tesseract reads from it. WaitForScreenText repeats ScreenText
 * until the words appear, and CollectScreens gathers distinct dumps for TextOf to read later. Each
 * image stays on disk under a numbered name.
 */
#include "support/screen_text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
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

namespace {

// `n` keeps this reading's grey copy apart from all others. Each tool run may take up to a minute,
// and a failure of either tool yields the empty string, the same as a screen with no text.
std::string Read(const fs::path& shot, const fs::path& dir, const std::string& n) {
  const fs::path grey = dir / ("text-" + n + "-grey.png");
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

}  // namespace

std::string TextOf(const Screen& screen, const fs::path& work_dir) {
  static std::atomic<int> counter{0};
  // "kept-" keeps these names apart from ScreenText's, whose counter also starts at 0: the first
  // calls write text-kept-0.ppm and text-0.png.
  const std::string n = "kept-" + std::to_string(counter++);
  const fs::path shot = work_dir / ("text-" + n + ".ppm");
  {
    std::ofstream out(shot, std::ios::binary);
    out << "P6\n" << screen.width << " " << screen.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(screen.rgb.data()), static_cast<std::streamsize>(screen.rgb.size()));
  }
  return Read(shot, work_dir, n);
}

std::vector<Screen> CollectScreens(QemuDriver& qemu, std::chrono::seconds span) {
  std::vector<Screen> screens;
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end && qemu.Running()) {
    std::optional<Screen> now = qemu.ScreenDump();
    // A dump is added only when it differs from the last one kept, so screens shown as A, A, B, A
    // give three entries: A, B, A.
    if (now && (screens.empty() || screens.back().rgb != now->rgb)) screens.push_back(std::move(*now));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return screens;
}

std::string ScreenText(QemuDriver& qemu) {
  static std::atomic<int> counter{0};
  const fs::path dir = qemu.serial_file().parent_path();
  const std::string n = std::to_string(counter++);
  const fs::path shot = dir / ("text-" + n + ".png");
  if (!qemu.ScreenDump(shot)) return {};
  return Read(shot, dir, n);
}

std::optional<std::string> WaitForScreenText(QemuDriver& qemu, const std::string& words,
                                             std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // Both sides are lowercased, so case is ignored; an empty `words` matches any text and returns
  // after the first reading.
  const std::string wanted = Lower(words);
  while (std::chrono::steady_clock::now() < end && qemu.Running()) {
    std::string text = ScreenText(qemu);
    if (Lower(text).find(wanted) != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return std::nullopt;
}

}  // namespace velmo
