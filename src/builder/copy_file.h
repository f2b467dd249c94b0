#pragma once
// Plain file copies of the build: in blocks of 64 KiB with a callback after every
// block, so the progress bar moves through large images and no image is read whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmo {

inline constexpr std::size_t kCopyBlock = 65536;

// Opens the destination for writing when it exists (else creates it), sets its size to
// the source's, copies block by block calling `on_bytes` with the bytes written so far.
bool CopyFileInBlocks(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const std::function<void(std::int64_t done)>& on_bytes);

// Every file under `from` (relative, "/" separators), sorted, without those whose path
// contains `skip` ignoring case (when `skip` is not empty).
std::vector<std::string> ListTree(const std::filesystem::path& from, const std::string& skip = {});

}  // namespace velmo
