#include "catalogue/cipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace velmo {

namespace {

constexpr size_t kBlock = 16;

// -1 for every byte that is not a hex digit.
constexpr std::array<signed char, 256> kHexValues = [] {
  std::array<signed char, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<signed char>(i);
  for (int i = 0; i < 6; ++i) {
    table['A' + i] = static_cast<signed char>(10 + i);
    table['a' + i] = static_cast<signed char>(10 + i);
  }
  return table;
}();

bool DecodeHexByTable(const char* hex, size_t size, unsigned char* out) {
  int bad = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    // NOLINTBEGIN(bugprone-signed-char-misuse): the table's -1 (no digit) must stay negative
    const int hi = kHexValues[static_cast<unsigned char>(hex[i])];
    const int lo = kHexValues[static_cast<unsigned char>(hex[i + 1])];
    // NOLINTEND(bugprone-signed-char-misuse)
    bad |= hi | lo;  // negative when either is no digit
    *out++ = static_cast<unsigned char>(hi << 4 | (lo & 15));
  }
  return bad >= 0;
}

#if defined(__SSE2__)
// 16 hex digits to their values (0..15 in each byte); `bad` collects the bytes that are
// no digit. Bytes of 0x80 and above wrap out of both ranges below, so they count as bad.
inline __m128i HexNibbles(__m128i c, __m128i& bad) {
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i is_digit =
      _mm_andnot_si128(_mm_cmplt_epi8(digit, _mm_setzero_si128()), _mm_cmplt_epi8(digit, _mm_set1_epi8(10)));
  const __m128i is_letter =
      _mm_andnot_si128(_mm_cmplt_epi8(letter, _mm_setzero_si128()), _mm_cmplt_epi8(letter, _mm_set1_epi8(6)));
  bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(is_digit, is_letter), _mm_set1_epi8(-1)));
  return _mm_or_si128(_mm_and_si128(is_digit, digit),
                      _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// Pairs of nibbles (high first) in 16-bit lanes to one byte each, in the low half of the lanes.
inline __m128i JoinNibbles(__m128i nibbles) {
  const __m128i high = _mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4);
  return _mm_or_si128(high, _mm_srli_epi16(nibbles, 8));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// HexNibbles for 32 digits.
__attribute__((target("avx2"))) inline __m256i HexNibbles256(__m256i c, __m256i& wrong) {
  const __m256i all = _mm256_set1_epi8(-1);
  const __m256i digit = _mm256_sub_epi8(c, _mm256_set1_epi8('0'));
  const __m256i letter = _mm256_sub_epi8(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
  const __m256i is_digit =
      _mm256_and_si256(_mm256_cmpgt_epi8(digit, all), _mm256_cmpgt_epi8(_mm256_set1_epi8(10), digit));
  const __m256i is_letter =
      _mm256_and_si256(_mm256_cmpgt_epi8(letter, all), _mm256_cmpgt_epi8(_mm256_set1_epi8(6), letter));
  wrong = _mm256_or_si256(wrong, _mm256_andnot_si256(_mm256_or_si256(is_digit, is_letter), all));
  return _mm256_or_si256(_mm256_and_si256(is_digit, digit),
                         _mm256_and_si256(is_letter, _mm256_add_epi8(letter, _mm256_set1_epi8(10))));
}

// The decoder with AVX2 (64 digits, 32 bytes, per round), where the processor has it:
// the catalogue read spends much of its time here. Returns the digits decoded (a
// multiple of 64); `bad` is set when one of them was no hex digit.
__attribute__((target("avx2"))) size_t DecodeHexAvx2(const char* in, size_t size, unsigned char* out, bool& bad) {
  // Each 16-bit lane: the high digit (first byte) times 16 plus the low one.
  const __m256i weights = _mm256_set1_epi16(0x0110);
  __m256i wrong = _mm256_setzero_si256();
  size_t done = 0;
  for (; size - done >= 64; done += 64, out += 32) {
    const __m256i a = _mm256_maddubs_epi16(
        HexNibbles256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done)), wrong), weights);
    const __m256i b = _mm256_maddubs_epi16(
        HexNibbles256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done + 32)), wrong), weights);
    // packus works within each 128-bit half: put the four 8-byte quarters back in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
  }
  bad = !_mm256_testz_si256(wrong, wrong);
  return done;
}

// Static initialisers may run before the compiler's own processor check: ask it first.
const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

bool DecodeHex(std::string_view hex, unsigned char* out) {
  if (hex.size() % 2 != 0) return false;
  const char* in = hex.data();
  size_t left = hex.size();
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHasAvx2 && left >= 64) {
    bool bad = false;
    const size_t done = DecodeHexAvx2(in, left, out, bad);
    if (bad) return false;
    in += done;
    left -= done;
    out += done / 2;
  }
#endif
#if defined(__SSE2__)
  // 32 digits (16 bytes) at a time: a catalogue line is whole 32-digit pieces.
  __m128i bad = _mm_setzero_si128();
  for (; left >= 32; left -= 32, in += 32, out += 16) {
    __m128i a = HexNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), bad);
    __m128i b = HexNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)), bad);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(JoinNibbles(a), JoinNibbles(b)));
  }
  if (_mm_movemask_epi8(bad) != 0) return false;
#endif
  return DecodeHexByTable(in, left, out);
}

struct Cipher::Contexts {
  EVP_CIPHER_CTX* enc = nullptr;
  EVP_CIPHER_CTX* dec = nullptr;
  ~Contexts() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
  }
};

Cipher::Cipher(std::string_view key) : contexts_(std::make_unique<Contexts>()) {
  std::array<unsigned char, kBlock> aes_key;
  aes_key.fill(' ');
  for (size_t i = 0; i < kBlock && i < key.size(); ++i) aes_key[i] = static_cast<unsigned char>(key[i]);
  contexts_->enc = EVP_CIPHER_CTX_new();
  contexts_->dec = EVP_CIPHER_CTX_new();
  if (!contexts_->enc || !contexts_->dec ||
      EVP_EncryptInit_ex(contexts_->enc, EVP_aes_128_ecb(), nullptr, aes_key.data(), nullptr) != 1 ||
      EVP_DecryptInit_ex(contexts_->dec, EVP_aes_128_ecb(), nullptr, aes_key.data(), nullptr) != 1)
    throw std::runtime_error("AES-128 is not available from libcrypto");
  // Whole blocks only: ECB keeps no state between calls, so one context serves every line.
  EVP_CIPHER_CTX_set_padding(contexts_->enc, 0);
  EVP_CIPHER_CTX_set_padding(contexts_->dec, 0);
}

Cipher::~Cipher() = default;

std::string Cipher::Encipher(std::string_view text) const {
  if (text.empty()) return {};
  std::string plain(text);
  plain.append((kBlock - plain.size() % kBlock) % kBlock, ' ');
  std::string out_bytes(plain.size(), '\0');
  int written = 0;
  if (EVP_EncryptUpdate(contexts_->enc, reinterpret_cast<unsigned char*>(out_bytes.data()), &written,
                        reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1 ||
      static_cast<size_t>(written) != plain.size())
    return {};
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(out_bytes.size() * 2);
  for (unsigned char b : out_bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

bool Cipher::DecipherAppend(std::string_view hex, std::string& out) const {
  hex = StripBlanksAndControls(hex);
  if (hex.empty() || hex.size() % (2 * kBlock) != 0) return false;
  const size_t size = hex.size() / 2;
  // Hex digits to bytes in place at the end of `out`, then deciphered over themselves.
  const size_t start = out.size();
  out.resize(start + size);
  auto* bytes = reinterpret_cast<unsigned char*>(out.data() + start);
  if (!DecodeHex(hex, bytes) || !DecipherPieces(bytes, size)) {
    out.resize(start);
    return false;
  }
  std::string_view plain = StripBlanksAndControls(std::string_view(out).substr(start));
  const size_t skip = static_cast<size_t>(plain.data() - (out.data() + start));
  if (skip > 0) out.erase(start, skip);
  out.resize(start + plain.size());
  return true;
}

bool Cipher::DecipherPieces(unsigned char* bytes, size_t size) const {
  if (size % kBlock != 0) return false;
  // libcrypto counts in int: very large runs go in parts of 1 GiB.
  constexpr size_t kPart = size_t{1} << 30;
  for (size_t done = 0; done < size; done += kPart) {
    const int part = static_cast<int>(std::min(kPart, size - done));
    int written = 0;
    if (EVP_DecryptUpdate(contexts_->dec, bytes + done, &written, bytes + done, part) != 1 || written != part)
      return false;
  }
  return true;
}

std::string Cipher::Decipher(std::string_view hex) const {
  std::string plain;
  DecipherAppend(hex, plain);
  return plain;
}

std::string CipherText(std::string_view text, std::string_view key) { return Cipher(key).Encipher(text); }

std::string DecipherText(std::string_view hex, std::string_view key) { return Cipher(key).Decipher(hex); }

std::string_view StripBlanksAndControls(std::string_view text) {
  auto is_strip = [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  };
  while (!text.empty() && is_strip(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_strip(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace velmo
