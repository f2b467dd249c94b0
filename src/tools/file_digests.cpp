/*
 * Computes the three digests of a file from one sequential read, overlapping the read and the work
 * of two threads. Two buffers alternate: the caller's thread digests MD5 of the current one while,
 * for blocks of 1 MiB or more, an async task digests SHA-1 and SHA-256 of it, and the next block
 * is read into the other buffer. The task is awaited before the buffers swap, so no buffer is
 * overwritten while it is still being digested.
 */
#include "tools/file_digests.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <vector>

namespace velmo {

namespace {

namespace fs = std::filesystem;

// 4 MiB per read.
constexpr std::size_t kBlock = 4 << 20;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

MdCtx NewDigest(const EVP_MD* md) {
  MdCtx ctx(EVP_MD_CTX_new());
  // A context that cannot be initialised becomes null, which DigestFile reports as unavailable.
  if (ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) ctx.reset();
  return ctx;
}

std::string Finish(EVP_MD_CTX* ctx) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Gives empty text on failure, which the length check in DigestFile turns into an error.
  if (EVP_DigestFinal_ex(ctx, out, &size) != 1) return {};
  return HexText(out, size);
}

}  // namespace

std::string HexText(const unsigned char* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High nibble first: byte 0x3c gives "3c".
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

FileDigests DigestFile(const fs::path& file, const std::atomic<bool>* cancel) {
  FileDigests result;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    result.error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return result;
  }
  std::error_code ec;
  // Checked after opening, so a directory or device is refused before any read.
  if (!fs::is_regular_file(file, ec)) {
    result.error = file.string() + " is not a file";
    return result;
  }
  // The size once the file is open: what is appended after this is not read.
  const std::uint64_t size = fs::file_size(file, ec);
  if (ec) {
    result.error = "cannot read the size of " + file.string() + ": " + ec.message();
    return result;
  }

  MdCtx md5 = NewDigest(EVP_md5()), sha1 = NewDigest(EVP_sha1()), sha256 = NewDigest(EVP_sha256());
  if (!md5 || !sha1 || !sha256) {
    result.error = "the digests are not available (OpenSSL)";
    return result;
  }

  std::array<std::vector<unsigned char>, 2> buffers;
  // A 100-byte file gets two 100-byte buffers; an empty file still gets one byte each.
  const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, std::max<std::uint64_t>(size, 1)));
  for (auto& b : buffers) b.resize(block);

  // Never reads past the size taken at open: `left` is what remains of it.
  auto read_block = [&](std::vector<unsigned char>& buffer, std::uint64_t left) -> std::size_t {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (want == 0) return 0;
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(want));
    return static_cast<std::size_t>(in.gcount());
  };

  std::uint64_t done = 0;
  int current = 0;
  // An empty file reads 0 here, skips the loop and finishes with the digests of empty input.
  std::size_t length = read_block(buffers[0], size);
  bool ok = true;
  while (length > 0) {
    if (cancel && cancel->load()) {
      result.error = "cancelled";
      return result;
    }
    const unsigned char* data = buffers[current].data();
    // Small blocks are not worth a thread.
    std::future<bool> others;
    // A 10 MiB file is read as 4, 4 and 2 MiB, all digested on the helper; a 500 KiB file is one
    // block digested here.
    if (length >= (1 << 20)) {
      // The block's pointer and length are copied into the task, so it keeps digesting this block
      // while the loop reads into the other buffer.
      others = std::async(std::launch::async, [&, data, length] {
        return EVP_DigestUpdate(sha1.get(), data, length) == 1 && EVP_DigestUpdate(sha256.get(), data, length) == 1;
      });
    } else {
      ok = ok && EVP_DigestUpdate(sha1.get(), data, length) == 1 && EVP_DigestUpdate(sha256.get(), data, length) == 1;
    }
    ok = ok && EVP_DigestUpdate(md5.get(), data, length) == 1;
    done += length;
    // The next block goes into the other buffer while the helper may still digest this one.
    std::size_t next = read_block(buffers[1 - current], size - done);
    // The task is always awaited, before the error return and before the swap, so the next read
    // never overwrites a buffer it is still using.
    if (others.valid()) ok = others.get() && ok;
    if (!ok) {
      result.error = "digest failed (OpenSSL)";
      return result;
    }
    current = 1 - current;
    length = next;
  }
  // A short read ends the loop early; bad() tells a read error from a file that shrank.
  if (done < size) {
    result.error = in.bad() ? "read error in " + file.string()
                            : file.string() + " became shorter while it was read (" + std::to_string(done) + " of " +
                                  std::to_string(size) + " bytes)";
    return result;
  }
  result.bytes = done;
  result.md5 = Finish(md5.get());
  result.sha1 = Finish(sha1.get());
  result.sha256 = Finish(sha256.get());
  // 32, 40 and 64 hexadecimal digits are the 16, 20 and 32 bytes of MD5, SHA-1 and SHA-256.
  result.ok = result.md5.size() == 32 && result.sha1.size() == 40 && result.sha256.size() == 64;
  if (!result.ok) result.error = "digest failed (OpenSSL)";
  return result;
}

}  // namespace velmo
