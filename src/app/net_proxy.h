#pragma once
// The proxy a transfer goes through (downloads, link checks, the update request). The
// address comes from the usual variables: https_proxy for https:// links, http_proxy for
// http:// ones (the upper-case forms HTTPS_PROXY and HTTP_PROXY when the lower-case one
// is unset or empty), and no_proxy / NO_PROXY names the hosts reached directly: a list
// of names separated by commas or blanks, each also covering its sub-domains ("example.org"
// and ".example.org" both cover "dl.example.org"), a ":port" after a name ignored, "*"
// for every host. With Download/proxy on, the proxy login is the settings' user
// (Download/proxy_user) and password (CFG/proxy.secret). Nothing here writes the
// password or an address's login anywhere: texts for people use ProxyHostPort.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo {

struct AppContext;

// Reads one environment variable; nothing when it is unset.
using VariableReader = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
std::optional<std::string> EnvironmentVariable(const char* name);

// The value of the lower-case variable `lower` or, when that is unset or empty, of its
// upper-case form; empty when neither is set.
std::string ProxyVariable(const VariableReader& read, const std::string& lower);

// Whether the no_proxy list covers `host`.
bool NoProxyCovers(std::string_view no_proxy, std::string_view host);

// The scheme of a link in lower case ("https"), empty when it has none.
std::string SchemeOfUrl(std::string_view url);
// The host of a link or a proxy address, without a login, a port or IPv6 brackets.
std::string HostOfUrl(std::string_view url);
// "host:port" of a link or a proxy address, without a login; the port is the scheme's
// (80 for http, 443 for https) when the address names none. "127.0.0.1:3128" of
// "http://user:secret@127.0.0.1:3128/".
std::string ProxyHostPort(std::string_view url);

// The proxy address for `url` from the variables; empty: straight to the server.
std::string ProxyForUrl(std::string_view url, const VariableReader& read);

struct ProxyChoice {
  std::string address;  // as the variable gives it; empty: straight to the server
  std::string user, password;
  bool login() const { return !user.empty(); }
};

// The proxy and login of a transfer of `url` from this process's environment and the settings.
ProxyChoice ChooseProxy(const AppContext& ctx, std::string_view url, const VariableReader& read = EnvironmentVariable);

// The variables a child program (wget) gets so that it sees the same proxies as this
// program: the lower-case forms, each set from its lower- or upper-case source.
std::vector<std::pair<std::string, std::string>> ProxyVariablesForChild(
    const VariableReader& read = EnvironmentVariable);

}  // namespace velmo
