#include "app/proxy_secret.h"

#include "app/context.h"
#include "platform/files.h"
#include "platform/private_file.h"

namespace velmo {

namespace fs = std::filesystem;

fs::path ProxySecretPath(const AppContext& ctx) { return ctx.cfg() / "proxy.secret"; }

std::string ReadProxyPassword(const AppContext& ctx) { return ReadFile(ProxySecretPath(ctx)).value_or(""); }

bool WriteProxyPassword(const AppContext& ctx, const std::string& password) {
  return WritePrivateFileAtomically(ProxySecretPath(ctx), password);
}

void DeleteProxyPassword(const AppContext& ctx) {
  std::error_code ec;
  fs::remove(ProxySecretPath(ctx), ec);
}

void MigrateProxyPassword(const AppContext& ctx) {
  auto clear = ctx.settings.Find("Download", "proxy_pass");
  if (!clear) return;
  if (!clear->empty() && !WriteProxyPassword(ctx, *clear)) return;
  ctx.settings.DeleteKey("Download", "proxy_pass");
}

}  // namespace velmo
