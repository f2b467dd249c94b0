#include "catalogue/cipher.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace velmo {

namespace {

constexpr size_t kBlock = 16;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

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

std::string Cipher::Decipher(std::string_view hex) const {
  hex = StripBlanksAndControls(hex);
  if (hex.empty() || hex.size() % (2 * kBlock) != 0) return {};
  std::string bytes(hex.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return {};
    bytes[i] = static_cast<char>(hi << 4 | lo);
  }
  std::string plain(bytes.size(), '\0');
  int written = 0;
  if (EVP_DecryptUpdate(contexts_->dec, reinterpret_cast<unsigned char*>(plain.data()), &written,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 1)
    return {};
  plain.resize(static_cast<size_t>(written));
  return std::string(StripBlanksAndControls(plain));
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
