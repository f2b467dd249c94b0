#pragma once
// The line cipher of the catalogue, state and list files: AES-128 (FIPS-197) in ECB mode
// over 16-character pieces padded with blanks, written as upper-case hexadecimal. The
// AES key is the first 16 characters of the key text, padded with blanks.

#include <memory>
#include <string>
#include <string_view>

namespace velmo {

// One key, ready to encipher and decipher many lines. Not safe to share between
// threads; make one per thread.
class Cipher {
 public:
  explicit Cipher(std::string_view key);
  ~Cipher();
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;

  // CipherText: 32 hex digits per 16-character piece, the last piece padded with blanks.
  std::string Encipher(std::string_view text) const;
  // DecipherText: the pieces deciphered and joined, leading and trailing blanks and
  // control characters stripped. Text that is not whole 32-digit hex pieces (a plain
  // XML line, a damaged line) deciphers to nothing.
  std::string Decipher(std::string_view hex) const;
  // The same, appended to `out`; false (and `out` unchanged) when nothing deciphers.
  bool DecipherAppend(std::string_view hex, std::string& out) const;
  // Deciphers whole 16-byte pieces in place, any number of them in one call (each piece
  // stands alone). False when `size` is no multiple of 16 or libcrypto fails.
  bool DecipherPieces(unsigned char* bytes, size_t size) const;

 private:
  struct Contexts;
  std::unique_ptr<Contexts> contexts_;
};

std::string CipherText(std::string_view text, std::string_view key);
std::string DecipherText(std::string_view hex, std::string_view key);

// Hexadecimal digits (either case) to bytes: `out` receives hex.size() / 2 bytes. False
// when a character is no hex digit or the count is odd (what `out` holds is then
// undefined).
bool DecodeHex(std::string_view hex, unsigned char* out);

// Strips leading and trailing blanks and control characters (bytes up to 0x20, and DEL).
std::string_view StripBlanksAndControls(std::string_view text);

}  // namespace velmo
