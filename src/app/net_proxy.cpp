#include "app/net_proxy.h"

#include <cstdlib>

#include "app/ascii_text.h"
#include "app/context.h"
#include "app/proxy_secret.h"

namespace velmo {

namespace {

// The authority of an address: what comes after "scheme://" up to the path, without a login.
std::string_view Authority(std::string_view url) {
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return url;
}

// The host and the port text (empty when none) of an authority.
std::pair<std::string, std::string> SplitAuthority(std::string_view authority) {
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return {std::string(authority.substr(1)), ""};
    std::string_view rest = authority.substr(close + 1);
    return {std::string(authority.substr(1, close - 1)),
            rest.size() > 1 && rest[0] == ':' ? std::string(rest.substr(1)) : ""};
  }
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return {std::string(authority), ""};
  return {std::string(authority.substr(0, colon)), std::string(authority.substr(colon + 1))};
}

}  // namespace

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string ProxyVariable(const VariableReader& read, const std::string& lower) {
  if (auto value = read(lower.c_str()); value && !value->empty()) return *value;
  return read(UpperAscii(lower).c_str()).value_or("");
}

bool NoProxyCovers(std::string_view no_proxy, std::string_view host_text) {
  const std::string host = LowerAscii(host_text);
  if (host.empty()) return false;
  size_t start = 0;
  while (start <= no_proxy.size()) {
    size_t end = no_proxy.find_first_of(", \t", start);
    if (end == std::string_view::npos) end = no_proxy.size();
    const std::string item = Trim(no_proxy.substr(start, end - start));
    start = end + 1;
    if (item == "*") return true;
    std::string name = SplitAuthority(item).first;
    if (!item.empty() && item[0] != '[' && item.find(':') != item.rfind(':')) name = std::string(item);  // bare IPv6
    while (!name.empty() && name[0] == '.') name.erase(0, 1);
    name = LowerAscii(name);
    if (name.empty()) continue;
    if (host == name) return true;
    if (host.size() > name.size() && EndsWith(host, name) && host[host.size() - name.size() - 1] == '.') return true;
  }
  return false;
}

std::string SchemeOfUrl(std::string_view url) {
  const size_t scheme = url.find("://");
  return scheme == std::string_view::npos ? std::string() : LowerAscii(url.substr(0, scheme));
}

std::string HostOfUrl(std::string_view url) { return SplitAuthority(Authority(url)).first; }

std::string ProxyHostPort(std::string_view url) {
  auto [host, port] = SplitAuthority(Authority(url));
  if (port.empty()) {
    const std::string scheme = SchemeOfUrl(url);
    port = scheme == "https" ? "443" : "80";
  }
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host + ":" + port;
}

std::string ProxyForUrl(std::string_view url, const VariableReader& read) {
  const std::string scheme = SchemeOfUrl(url);
  if (scheme != "http" && scheme != "https") return {};
  std::string address = ProxyVariable(read, scheme + "_proxy");
  if (address.empty() || NoProxyCovers(ProxyVariable(read, "no_proxy"), HostOfUrl(url))) return {};
  return address;
}

ProxyChoice ChooseProxy(const AppContext& ctx, std::string_view url, const VariableReader& read) {
  ProxyChoice choice;
  choice.address = ProxyForUrl(url, read);
  if (!choice.address.empty() && ctx.settings.ReadBool("Download", "proxy", false)) {
    choice.user = ctx.settings.ReadString("Download", "proxy_user");
    if (choice.login()) choice.password = ReadProxyPassword(ctx);
  }
  return choice;
}

std::vector<std::pair<std::string, std::string>> ProxyVariablesForChild(const VariableReader& read) {
  std::vector<std::pair<std::string, std::string>> vars;
  for (const char* name : {"http_proxy", "https_proxy", "no_proxy"}) vars.emplace_back(name, ProxyVariable(read, name));
  return vars;
}

}  // namespace velmo
