/*
 * Checks an update file's detached Ed25519 signature with OpenSSL and converts between base64 text
 * and raw bytes for the signature and the key. VerifyFileSignature decodes both, requires a
 * 64-byte signature and a 32-byte key, reads the whole file and verifies it in one call. Each
 * failure maps to a SignatureCheck value, which SignatureCheckText turns into the refusal reason
 * that the update code shows.
 */
#include "updates/signature.h"

#include <openssl/evp.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Ed25519 sizes: the raw public key and the signature.
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

std::string_view Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  text = Trimmed(text);
  // Surrounding blanks are ignored. The rest must be a non-empty multiple of 4 characters from the
  // standard alphabet, with no line breaks inside.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return std::nullopt;
  // Three bytes per four characters: a 44-character key gets 33 bytes before the padding is cut.
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  size_t padding = 0;
  // For a 44-character key ending in one '=', EVP_DecodeBlock returns 33 and the result is 32
  // bytes; a 4-character input ending in "==" gives 3 - 2 = 1 byte.
  if (text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

std::string EncodeBase64(std::string_view bytes) {
  // Room for the 4-character groups plus the NUL that EVP_EncodeBlock writes: 32 bytes need 45,
  // and the returned 44 drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

bool IsUpdatePublicKey(std::string_view text) {
  auto raw = DecodeBase64(text);
  // Only the decoded length is checked here; whether the bytes load as a key shows only in
  // VerifyFileSignature.
  return raw && raw->size() == kPublicKeyBytes;
}

SignatureCheck VerifyFileSignature(const fs::path& file, std::string_view signature_base64,
                                   std::string_view public_key_base64) {
  // The order of the checks decides the reported case: an empty signature is kMissing before its
  // form is examined, and a bad key is reported before the file is read.
  if (Trimmed(signature_base64).empty()) return SignatureCheck::kMissing;
  auto signature = DecodeBase64(signature_base64);
  if (!signature || signature->size() != kSignatureBytes) return SignatureCheck::kMalformed;
  auto key = DecodeBase64(public_key_base64);
  if (!key || key->size() != kPublicKeyBytes) return SignatureCheck::kBadKey;

  std::ifstream in(file, std::ios::binary);
  if (!in) return SignatureCheck::kUnreadable;
  // The whole file is held in memory, since the one-call verify below needs the complete message.
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return SignatureCheck::kUnreadable;

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                                  key->size()),
      EVP_PKEY_free);
  if (!pkey) return SignatureCheck::kBadKey;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 is set up with no digest and no engine; a failed setup is reported as a bad key.
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return SignatureCheck::kBadKey;
  // Ed25519 signs the message whole (no digest first): one call over all the bytes.
  int verified = EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                                  signature->size(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // Any result other than 1, whether a mismatch (0) or an error (negative), is kInvalid.
  return verified == 1 ? SignatureCheck::kValid : SignatureCheck::kInvalid;
}

const char* SignatureCheckText(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::kValid:
      return "signature verified";
    case SignatureCheck::kMissing:
      return "the update carries no signature";
    case SignatureCheck::kMalformed:
      return "the update's signature is damaged";
    case SignatureCheck::kBadKey:
      return "the update key (Update/PublicKey) is not a valid Ed25519 public key";
    case SignatureCheck::kUnreadable:
      return "the update file could not be read";
    case SignatureCheck::kInvalid:
      return "the update's signature does not match the update key";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

}  // namespace velmo
