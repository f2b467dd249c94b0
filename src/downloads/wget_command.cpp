/*
 * Builds the argument vector and the environment for each wget run. DownloadCommand and
 * SpiderCommand start from the tool's command with their fixed options and let Common add the
 * shared environment, the proxy login file and the extra certificate file. The output target and
 * then the link go last. FileNameFromLink and HostOfLink pick parts out of a link by plain string
 * search.
 */
#include "downloads/wget_command.h"

#include "app/context.h"
#include "app/net_proxy.h"
#include "app/proxy_secret.h"
#include "platform/private_file.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Removes every CR and LF, wherever they are: "a\nb" becomes "ab".
std::string OneLine(const std::string& value) {
  std::string out;
  for (char c : value)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

void Common(AppContext& ctx, WgetRun& run) {
  run.env.emplace_back("LC_ALL", "C");
  // wget reads only the lower-case proxy variables: it gets them from either form.
  for (auto& variable : ProxyVariablesForChild()) run.env.push_back(std::move(variable));
  const fs::path wgetrc = ctx.cfg() / "wgetrc";
  std::error_code ec;
  // With the proxy on and a user set, WGETRC is added only if the private file was written;
  // otherwise the run goes without a login. With the proxy off, an old file is deleted so no
  // password stays on disk.
  if (ctx.settings.ReadBool("Download", "proxy", false)) {
    const std::string user = ctx.settings.ReadString("Download", "proxy_user");
    // The password is read only when a user is set, because of the short-circuit `&&`.
    if (!user.empty() && WritePrivateFileAtomically(wgetrc, ProxyWgetrc(user, ReadProxyPassword(ctx))))
      run.env.emplace_back("WGETRC", wgetrc.string());
  } else {
    fs::remove(wgetrc, ec);
  }
  const std::string ca = ctx.settings.ReadString("Download", "ca_certificate");
  if (!ca.empty()) run.argv.push_back("--ca-certificate=" + ca);
}

}  // namespace

std::string ProxyWgetrc(const std::string& user, const std::string& password) {
  return "use_proxy = on\nproxy_user = " + OneLine(user) + "\nproxy_password = " + OneLine(password) + "\n";
}

WgetRun DownloadCommand(AppContext& ctx, const Tool& wget, const fs::path& output, const std::string& link) {
  WgetRun run;
  run.argv = wget.Command({"--continue", "--progress=dot"});
  Common(ctx, run);
  run.argv.push_back("--output-document=" + output.string());
  run.argv.push_back(link);
  return run;
}

WgetRun SpiderCommand(AppContext& ctx, const Tool& wget, const fs::path& log_file, const std::string& link) {
  WgetRun run;
  run.argv = wget.Command({"--spider", "--tries=2", "--timeout=30"});
  Common(ctx, run);
  run.argv.push_back("--output-file=" + log_file.string());
  run.argv.push_back(link);
  return run;
}

std::string FileNameFromLink(const std::string& link) {
  std::string path = link.substr(0, link.find_first_of("?#"));
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos) return "download";
  return name;
}

std::string HostOfLink(const std::string& link) {
  size_t start = link.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = link.find_first_of("/?#", start);
  std::string host = link.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (!host.empty() && host[0] == '[') return host.substr(0, host.find(']') + 1);
  return host.substr(0, host.find(':'));
}

}  // namespace velmo
