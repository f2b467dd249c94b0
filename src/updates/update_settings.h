#pragma once
// Where updates come from and how they are trusted, all kept in the settings file:
//   Update/Server     the update server's address (https:// only); none by default, as
//                     the program has no update server of its own yet: the update
//                     commands then say so and ask nobody
//   Update/PublicKey  the Ed25519 public key update archives must be signed with
//                     (base64 of 32 bytes); the maker's key by default
//   Update/CAFile     certificates to trust for the update server instead of the
//                     system's store (empty: the system's store)
// TLS is always verified (peer and host name); no setting turns that off.

#include <string>

#include "updates/http_client.h"

namespace velmo {

struct AppContext;

inline constexpr const char* kDefaultUpdateServer = "";
inline constexpr const char* kMakerUpdatePublicKey = "BaCr8MpymrxHMiL9hx2YGql6ZJopivhjd0TlCPB9p+M=";

struct UpdateSettings {
  std::string server;
  std::string public_key;
  std::string ca_file;
};

UpdateSettings ReadUpdateSettings(const AppContext& ctx);
// An update server is named (Update/Server, or a default).
bool HasUpdateServer(const AppContext& ctx);

// Stores a new update key; false (nothing written) when `key` is not a usable key.
bool WriteUpdatePublicKey(const AppContext& ctx, const std::string& key);

// The options of a request to `url`: the CA file of the settings, and the proxy of
// app/net_proxy.h (the variables, and the settings' login with Download/proxy on).
HttpOptions HttpOptionsFor(const AppContext& ctx, const std::string& url);

// The program's pass phrase, under which the update query is enciphered.
std::string UpdatePassPhrase(const AppContext& ctx);

}  // namespace velmo
