#include "catalogue/cipher.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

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

int HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

}  // namespace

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
  for (size_t i = 0; i < size; ++i) {
    int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      out.resize(start);
      return false;
    }
    bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  int written = 0;
  if (EVP_DecryptUpdate(contexts_->dec, bytes, &written, bytes, static_cast<int>(size)) != 1 ||
      static_cast<size_t>(written) != size) {
    out.resize(start);
    return false;
  }
  std::string_view plain = StripBlanksAndControls(std::string_view(out).substr(start));
  const size_t skip = static_cast<size_t>(plain.data() - (out.data() + start));
  if (skip > 0) out.erase(start, skip);
  out.resize(start + plain.size());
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
