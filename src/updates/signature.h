#pragma once
// Detached Ed25519 signatures of update archives. The maker signs each archive with a
// private key kept off the update server and out of the repository; the program holds
// only the public key (setting Update/PublicKey, 32 raw bytes written in base64) and
// applies an archive only when its signature verifies against that key.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// Standard base64 (with "=" padding); blanks and line breaks around the text are
// ignored. Nothing for text that is not base64.
std::optional<std::string> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

// Whether `text` is a public key the program can use: base64 of exactly 32 bytes.
bool IsUpdatePublicKey(std::string_view text);

enum class SignatureCheck {
  kValid,
  kMissing,     // no signature came with the archive
  kMalformed,   // the signature is not base64 of 64 bytes
  kBadKey,      // the public key setting is not a usable key
  kUnreadable,  // the archive could not be read
  kInvalid,     // the signature does not match the archive under the key
};

// Verifies `signature_base64` (empty: kMissing) over the whole content of `file`.
SignatureCheck VerifyFileSignature(const std::filesystem::path& file, std::string_view signature_base64,
                                   std::string_view public_key_base64);

// A short English reason for the log and the report.
const char* SignatureCheckText(SignatureCheck check);

}  // namespace velmo
