#pragma once
// The catalogue key (`CatalogueKey`): the key text under which catalogue, state and list
// files are enciphered. It is itself stored enciphered: a 32-digit constant deciphered
// with an 8-character pass phrase. Both are settings of the installation
// (Catalogue/PassPhrase and Catalogue/KeyConstant in VELMO.ini) with built-in defaults;
// files written by one installation open only where the same pair is set.

#include <string>

namespace velmo {

struct AppContext;

inline constexpr const char* kDefaultPassPhrase = "Qix7Vlmo";
inline constexpr const char* kDefaultKeyConstant = "77E735FB7D824F42456AEE57E0A614A3";
// A key shorter than this opens nothing.
inline constexpr size_t kMinimumKeyLength = 12;

// The key the constant deciphers to under the pass phrase (pure).
std::string DeriveKey(const std::string& pass_phrase, const std::string& key_constant);

// Reads the pair from the settings (defaults when absent) and returns the key; writes
// "KS fail" to the critical log when it is shorter than kMinimumKeyLength. The caller
// keeps the result in ctx.catalogue_key for the whole run.
std::string DeriveCatalogueKey(AppContext& ctx);
// The same key, without the log line.
std::string SettingsCatalogueKey(const AppContext& ctx);

inline bool IsUsableKey(const std::string& key) { return key.size() >= kMinimumKeyLength; }

}  // namespace velmo
