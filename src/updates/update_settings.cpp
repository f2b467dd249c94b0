/*
 * Reads the update server, the update public key and the CA file from the "Update" section,
 * trimming blanks and falling back to built-in defaults when a value comes out empty. It also
 * stores a new public key once it passes IsUpdatePublicKey, and supplies the catalogue pass
 * phrase. HttpOptionsFor builds request options from the CA file and from the proxy that
 * ChooseProxy picks for the URL.
 */
#include "updates/update_settings.h"

#include "app/context.h"
#include "app/net_proxy.h"
#include "catalogue/catalogue_key.h"
#include "updates/signature.h"

namespace velmo {

namespace {

// Returns an empty string when the text is all blanks. Example: "  a b\n" gives first = 2 and last
// = 4, so substr(2, 3) is "a b".
std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

UpdateSettings ReadUpdateSettings(const AppContext& ctx) {
  UpdateSettings s;
  s.server = Trim(ctx.settings.ReadString("Update", "Server", kDefaultUpdateServer));
  // A key that is present but blank, or only blanks, falls back to the default here, because Trim
  // has already emptied it.
  if (s.server.empty()) s.server = kDefaultUpdateServer;
  s.public_key = Trim(ctx.settings.ReadString("Update", "PublicKey", kMakerUpdatePublicKey));
  if (s.public_key.empty()) s.public_key = kMakerUpdatePublicKey;
  s.ca_file = Trim(ctx.settings.ReadString("Update", "CAFile"));
  return s;
}

bool HasUpdateServer(const AppContext& ctx) { return !ReadUpdateSettings(ctx).server.empty(); }

bool WriteUpdatePublicKey(const AppContext& ctx, const std::string& key) {
  const std::string trimmed = Trim(key);
  // Validation runs on the trimmed key, so a key pasted with a newline still passes; on failure
  // the settings file is left untouched.
  if (!IsUpdatePublicKey(trimmed)) return false;
  return ctx.settings.WriteString("Update", "PublicKey", trimmed);
}

std::string UpdatePassPhrase(const AppContext& ctx) {
  std::string phrase = ctx.settings.ReadString("Catalogue", "PassPhrase", kDefaultPassPhrase);
  // Unlike the update values, the phrase is not trimmed; only an empty value falls back.
  return phrase.empty() ? std::string(kDefaultPassPhrase) : phrase;
}

HttpOptions HttpOptionsFor(const AppContext& ctx, const std::string& url) {
  HttpOptions options;
  // Each call reads the settings again, so a changed CAFile applies to the next request.
  options.ca_file = ReadUpdateSettings(ctx).ca_file;
  const ProxyChoice proxy = ChooseProxy(ctx, url);
  options.proxy = proxy.address;
  options.proxy_user = proxy.user;
  options.proxy_password = proxy.password;
  return options;
}

}  // namespace velmo
