#pragma once
// MD5, SHA-1 and SHA-256 of a file from one read of it (OpenSSL's EVP digests). The
// file is read in large blocks; while MD5, the slowest of the three, digests one block
// on the calling thread, a helper thread digests the same block with SHA-1 and SHA-256
// and the next block is read, so three digests cost about as much as MD5 alone.
//
// The file is read up to the size it had when it was opened: a file that is still being
// written (a download) gives the digests of that first part, the same for all three.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace velmo {

struct FileDigests {
  bool ok = false;
  std::string error;        // why the file could not be digested
  std::uint64_t bytes = 0;  // how many bytes the digests cover
  std::string md5;          // lowercase hexadecimal: 32 digits
  std::string sha1;         // 40 digits
  std::string sha256;       // 64 digits
};

// `cancel`, when set from another thread, stops the read (error "cancelled").
FileDigests DigestFile(const std::filesystem::path& file, const std::atomic<bool>* cancel = nullptr);

// Lowercase hexadecimal text of bytes.
std::string HexText(const unsigned char* data, std::size_t size);

}  // namespace velmo
