#pragma once
// The proxy password. It is kept out of VELMO.ini, a file people copy into bug reports
// and that is written with the user's default permissions: the password lives alone in
// CFG/proxy.secret, created readable by its owner only (mode 0600). It is never written
// to a log, the report pane or the settings report. A password found in VELMO.ini
// (Download/proxy_pass, as older settings files keep it) is moved there by LoadConfig.
// The user name stays in the settings file (Download/proxy_user).

#include <filesystem>
#include <string>

namespace velmo {

struct AppContext;

std::filesystem::path ProxySecretPath(const AppContext& ctx);
// The stored password, or empty.
std::string ReadProxyPassword(const AppContext& ctx);
// False when the file could not be written.
bool WriteProxyPassword(const AppContext& ctx, const std::string& password);
void DeleteProxyPassword(const AppContext& ctx);
// Moves Download/proxy_pass out of VELMO.ini into the secret file; the key is deleted
// only once the secret file holds the password.
void MigrateProxyPassword(const AppContext& ctx);

}  // namespace velmo
