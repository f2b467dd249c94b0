// The proxy of a transfer: the variables (lower-case before upper-case), no_proxy, the
// settings' login, and the address shown to people without its login.

#include <gtest/gtest.h>

#include <map>

#include "app/context.h"
#include "app/net_proxy.h"
#include "app/proxy_secret.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

VariableReader Variables(const std::map<std::string, std::string>& vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

struct ProxyCase {
  std::map<std::string, std::string> vars;
  const char* url;
  const char* proxy;  // "" for straight to the server
};

TEST(NetProxy, VariablesChooseTheProxyOfALink) {
  const ProxyCase cases[] = {
      {{}, "https://dl.example.org/a.iso", ""},
      {{{"https_proxy", "http://p:3128"}}, "https://dl.example.org/a.iso", "http://p:3128"},
      {{{"https_proxy", "http://p:3128"}}, "http://dl.example.org/a.iso", ""},
      {{{"http_proxy", "http://p:8080"}}, "http://dl.example.org/a.iso", "http://p:8080"},
      {{{"http_proxy", "http://p:8080"}}, "HTTP://dl.example.org/a.iso", "http://p:8080"},
      // Upper-case forms when the lower-case one is unset or empty; lower-case first.
      {{{"HTTPS_PROXY", "http://up:1"}}, "https://dl.example.org/a.iso", "http://up:1"},
      {{{"HTTP_PROXY", "http://up:2"}}, "http://dl.example.org/a.iso", "http://up:2"},
      {{{"https_proxy", ""}, {"HTTPS_PROXY", "http://up:1"}}, "https://x.org/", "http://up:1"},
      {{{"https_proxy", "http://low:1"}, {"HTTPS_PROXY", "http://up:1"}}, "https://x.org/", "http://low:1"},
      // no_proxy: exact names, sub-domains, a leading dot, ports, blanks, "*", NO_PROXY.
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "example.org"}}, "https://dl.example.org/a", ""},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", ".example.org"}}, "https://example.org/a", ""},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "ample.org"}}, "https://example.org/a", "http://p:1"},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "localhost, 127.0.0.1:8443"}}, "https://127.0.0.1:8443/a", ""},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "localhost"}}, "https://127.0.0.1/a", "http://p:1"},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "*"}}, "https://mirror.lan/a", ""},
      {{{"https_proxy", "http://p:1"}, {"NO_PROXY", "MIRROR.lan"}}, "https://mirror.lan/a", ""},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "::1"}}, "https://[::1]:8443/a", ""},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "mirror.lan"}}, "https://user@mirror.lan:8443/a", ""},
      // Only http and https links go through it.
      {{{"https_proxy", "http://p:1"}, {"http_proxy", "http://p:1"}}, "ftp://x.org/a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ProxyForUrl(c.url, Variables(c.vars)), c.proxy);
  }
}

TEST(NetProxy, HostPortNeverShowsALogin) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:secret@127.0.0.1:3128/", "127.0.0.1:3128"},
      {"http://proxy.lan", "proxy.lan:80"},
      {"https://dl.example.org/a.iso?x=1", "dl.example.org:443"},
      {"proxy.lan:8080", "proxy.lan:8080"},
      {"http://[::1]:3128", "[::1]:3128"},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(ProxyHostPort(address), shown) << address;
  EXPECT_EQ(HostOfUrl("https://u:p@[::1]:8443/a"), "::1");
}

TEST(NetProxy, ChildGetsTheLowerCaseFormsOfEitherForm) {
  const auto vars = ProxyVariablesForChild(
      Variables({{"HTTPS_PROXY", "http://up:1"}, {"http_proxy", "http://low:2"}, {"NO_PROXY", "lan"}}));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"http_proxy", "http://low:2"}, {"https_proxy", "http://up:1"}, {"no_proxy", "lan"}};
  EXPECT_EQ(vars, expected);
}

TEST(NetProxy, LoginComesFromTheSettingsWhenTheProxyIsOn) {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx(home.path(), ui);
  const auto vars = Variables({{"https_proxy", "http://p:3128"}});
  ctx.settings.WriteString("Download", "proxy_user", "alice");
  ASSERT_TRUE(WriteProxyPassword(ctx, "pw"));
  // Off: the proxy of the variables, no login.
  ProxyChoice off = ChooseProxy(ctx, "https://x.org/a", vars);
  EXPECT_EQ(off.address, "http://p:3128");
  EXPECT_FALSE(off.login());
  ctx.settings.WriteBool("Download", "proxy", true);
  ProxyChoice on = ChooseProxy(ctx, "https://x.org/a", vars);
  EXPECT_EQ(on.address, "http://p:3128");
  EXPECT_EQ(on.user, "alice");
  EXPECT_EQ(on.password, "pw");
  // Straight to the server: no proxy and no login to send.
  ProxyChoice direct = ChooseProxy(ctx, "https://x.org/a", Variables({}));
  EXPECT_EQ(direct.address, "");
  EXPECT_FALSE(direct.login());
}

}  // namespace
}  // namespace velmo
