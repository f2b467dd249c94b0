#pragma once
// Plain file copies in blocks of 1 MiB with a callback after every block, so a progress
// bar moves through large images and no image is read whole. One copier serves the bars
// of the build and the copies onto a mounted stick.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace velmo {

// Larger than the 64 KiB of old so that a multi-gigabyte image does not cost the window
// a notification per 64 KiB.
inline constexpr std::size_t kCopyBlock = 1 << 20;

// Opens the destination for writing when it exists (else creates it), sets its size to
// the source's, then copies block by block, calling `on_bytes` with the bytes written so
// far after every block. False when a file cannot be opened or a block not read or
// written; `failure`, when given, then says which, as a log line would ("cannot open
// SOURCE", "cannot create DESTINATION", "write failed on DESTINATION").
bool CopyFileInBlocks(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const std::function<void(std::int64_t done)>& on_bytes, std::string* failure = nullptr);

}  // namespace velmo
