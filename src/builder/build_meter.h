#pragma once
// How far a build is: the bytes it writes, the entries it installs, and how fast it goes.
//
// The byte count covers the whole build: the boot files of the tools archive, each
// entry's image (the catalogue's, the Extra entries, the useful software), the personal
// files of extra.ini and, when the build ends with a last write of everything it put
// together (the image written by mkisofs, or the temporary folder copied onto the
// stick), that write as well. The counter covers every entry the build installs, in the
// order it installs them. The speed is measured over the last seconds of bytes really
// written, so a stall or a burst long ago does not count, and the time left follows
// from it and the bytes still to come.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/software.h"

namespace velmo {

// The size of an entry's image file (0 when there is none); tests give their own.
using ImageSizeOf = std::function<std::int64_t(const Software&)>;
std::int64_t ImageFileSize(const Software& entry);

// What a build is about to write, before its first entry: each image of `main`, `extra`
// and `useful`, the personal files, the boot files already extracted and, with
// `last_write`, all of it once more (the image or the copy onto the stick carries every
// byte the steps before put together).
struct BuildBytesInput {
  const SoftwareList* main = nullptr;
  const SoftwareList* extra = nullptr;
  const SoftwareList* useful = nullptr;
  std::int64_t personal_files = 0;
  std::int64_t boot_files = 0;
  bool last_write = false;
};
std::int64_t PlannedBuildBytes(const BuildBytesInput& input, const ImageSizeOf& size_of = ImageFileSize);

// The number of entries a build installs: those of MainList, every Extra entry (a plain
// one is copied, a derived one joins MainList when the build starts) and the useful
// software. Counted before the build moves the derived Extra entries.
int BuildEntryCount(const SoftwareList& main, const SoftwareList& extra, const SoftwareList& useful);

// The bytes of the files under `folder`, links followed (a placed file counts with the
// size of the file it stands for); paths that contain `skip` (ignoring case) are left out.
std::int64_t TreeBytes(const std::filesystem::path& folder, const std::string& skip = {});

// The speed of a build over a window of recent samples (time, bytes written so far) and
// the time left at that speed. The clock is the caller's: it gives each sample its time.
class TransferRate {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TransferRate(Clock::duration window = std::chrono::seconds(10)) : window_(window) {}

  // `bytes` is the count so far; one lower than the last starts the measure again.
  void Add(Clock::time_point when, std::int64_t bytes);
  void Reset() { samples_.clear(); }

  // Bytes per second over the window; nothing until the samples span one second.
  std::optional<std::int64_t> BytesPerSecond() const;
  // Whole seconds (rounded up) for `remaining` bytes at that speed; nothing without a
  // speed above zero.
  std::optional<std::int64_t> SecondsLeft(std::int64_t remaining) const;

 private:
  Clock::duration window_;
  std::deque<std::pair<Clock::time_point, std::int64_t>> samples_;
};

}  // namespace velmo
