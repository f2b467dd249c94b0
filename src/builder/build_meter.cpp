/*
 * Measures a build. Several free functions give the bytes a build plans to write, the number of
 * entries it installs and the size of a folder tree, reading sizes from the filesystem and
 * counting unreadable files as zero. TransferRate keeps a time-ordered window of (time, bytes so
 * far) samples. Its speed and time-left estimates come from the first and last samples of that
 * window.
 */
#include "builder/build_meter.h"

#include "builder/rule_text.h"

namespace velmo {

namespace fs = std::filesystem;

std::int64_t ImageFileSize(const Software& entry) {
  if (entry.IsoFile.empty()) return 0;
  std::error_code ec;
  // The error_code overload is used so that a missing or unreadable image counts as 0 instead of
  // throwing.
  const auto size = fs::file_size(entry.ImagePath(), ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

// Example: 100 bytes of personal files, 200 of boot files and 700 of images give 1000 bytes, or
// 2000 with last_write. Null lists are skipped.
std::int64_t PlannedBuildBytes(const BuildBytesInput& input, const ImageSizeOf& size_of) {
  std::int64_t staged = input.personal_files + input.boot_files;
  for (const SoftwareList* list : {input.main, input.extra, input.useful})
    if (list)
      for (const Software& entry : *list) staged += size_of(entry);
  return input.last_write ? 2 * staged : staged;
}

int BuildEntryCount(const SoftwareList& main, const SoftwareList& extra, const SoftwareList& useful) {
  return static_cast<int>(main.size() + extra.size() + useful.size());
}

std::int64_t TreeBytes(const fs::path& folder, const std::string& skip) {
  std::int64_t bytes = 0;
  std::error_code ec;
  // An error while walking stops the walk, and the bytes counted so far are returned.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code file_ec;
    if (!it->is_regular_file(file_ec)) continue;
    // `skip` is matched against the path relative to `folder`, written with forward slashes.
    if (!skip.empty() && ContainsNoCase(it->path().lexically_relative(folder).generic_string(), skip)) continue;
    const auto size = fs::file_size(it->path(), file_ec);
    if (!file_ec) bytes += static_cast<std::int64_t>(size);
  }
  return bytes;
}

void TransferRate::Add(Clock::time_point when, std::int64_t bytes) {
  // A count lower than the last, or a time earlier than the last, clears the window and starts the
  // measure again.
  if (!samples_.empty() && (bytes < samples_.back().second || when < samples_.back().first)) samples_.clear();
  samples_.emplace_back(when, bytes);
  // The oldest sample kept is the last one at or before the window's start, so that the
  // measure spans the whole window once there is that much history.
  while (samples_.size() > 2 && when - samples_[1].first >= window_) samples_.pop_front();
}

std::optional<std::int64_t> TransferRate::BytesPerSecond() const {
  // At least two samples are needed, spanning at least one second. Only the first and last samples
  // are used.
  if (samples_.size() < 2) return std::nullopt;
  const auto& [first_time, first_bytes] = samples_.front();
  const auto& [last_time, last_bytes] = samples_.back();
  const double seconds = std::chrono::duration<double>(last_time - first_time).count();
  if (seconds < 1.0) return std::nullopt;
  return static_cast<std::int64_t>(static_cast<double>(last_bytes - first_bytes) / seconds);
}

std::optional<std::int64_t> TransferRate::SecondsLeft(std::int64_t remaining) const {
  const auto speed = BytesPerSecond();
  if (!speed || *speed <= 0) return std::nullopt;
  if (remaining <= 0) return 0;
  // Rounds up: 2500 bytes at 1000 bytes per second give 3 seconds.
  return (remaining + *speed - 1) / *speed;
}

}  // namespace velmo
