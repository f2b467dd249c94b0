// Needs installed programs: wget xorriso python3 openssl
// "velmo-cli download" on a network that drops ping (a ping on PATH that always fails):
// the transfer itself is the test. From a loopback server the image is fetched and
// attached; a port that refuses is named in the output; the proxy of the variables
// (lower- or upper-case) carries the transfer unless no_proxy names the server.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "app/context.h"
#include "downloads/download_fixture.h"
#include "support/program_folder.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The one catalogue ID that Catalogue writes and Download asks for. If the two did not agree, the
// download command would have no entry to fetch.
constexpr const char* kId = "s-avr-NET-0001-01";

// Every proxy variable the transfer could read, cleared: each test sets its own.
std::vector<std::pair<std::string, std::string>> NoProxyVariables() {
  std::vector<std::pair<std::string, std::string>> env;
  // Both spellings are listed so that SetVariable can find either case by its exact name. Every
  // value starts empty, so a test sets only the variable it checks.
  for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"})
    env.emplace_back(name, "");
  return env;
}

// Changes the value of an entry already in `env` and never adds one. A name not in the list is
// ignored, so only the six names from NoProxyVariables can be set this way.
void SetVariable(std::vector<std::pair<std::string, std::string>>& env, const std::string& name,
                 const std::string& value) {
  for (auto& [key, old] : env)
    if (key == name) old = value;
}

class DownloadNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    home = dir.path() / "home";
    served = dir.path() / "served";
    fake_bin = dir.path() / "bin";
    MakeProgramFolder(home);
    fs::create_directories(served);
    fs::create_directories(fake_bin);
    // The check host does not answer ping here, as on networks that drop ICMP.
    WriteScript(fake_bin, "ping", "echo \"From 192.0.2.1 icmp_seq=1 Destination Host Unreachable\"\nexit 1");
    // The setting is written through a short-lived AppContext in Setting, which is finished with
    // before any velmo-cli process reads the home folder.
    Setting("Download", "wait_new", "0");
  }

  // Each call opens its own AppContext on `home` and lets it go at the end of the call, so nothing
  // of it is still open while the child process runs.
  void Setting(const std::string& section, const std::string& key, const std::string& value) {
    ScriptedUi ui;
    AppContext ctx(home, ui);
    ctx.settings.WriteString(section, key, value);
  }

  void Catalogue(const std::string& link) {
    const fs::path plain = dir.path() / "QIX_AVR.xml";
    std::ofstream(plain) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<catalogue date=\"2026-12-01-10:00\">\n"
                         << "  <software ID=\"" << kId
                         << "\" name=\"Net Rescue\" nameISO=\"net.iso\" version=\"1.0\" disp=\"ui\" supporto=\"w\">\n"
                         << "    <infos><info name=\"LinkDownload\">" << link << "</info></infos>\n"
                         << "    <regole><regola name=\"Uninstall\">net</regola></regole>\n  </software>\n"
                         << "</catalogue>\n";
    // Only the enciphered copy in CFG is what the program reads. The proxy test calls this once
    // per case to point the same ID at that case's server.
    EncipherInto(plain, home / "CFG" / "QIX_AVR.xml");
  }

  ProcessResult Download(std::vector<std::pair<std::string, std::string>> env = NoProxyVariables()) {
    const char* path = getenv("PATH");
    // PATH is added last, with fake_bin first, so the failing ping script is found before any
    // system ping. If the runner has no PATH, /usr/bin:/bin stands behind fake_bin.
    env.emplace_back("PATH", fake_bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    options.timeout_ms = 300000;
    options.env = std::move(env);
    return RunProcess(
        {(fs::path(VELMO_HOME_DIR) / "velmo-cli").string(), "--home", home.string(), "--yes", "download", kId},
        options);
  }

  // The image arrived whole in the image folder.
  void ExpectAttached(const ProcessResult& run) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // A zero exit alone does not pass: the output must not say there was nothing to download, and
    // the attached image must match the served one byte for byte.
    EXPECT_EQ(run.output.find("Nothing to download"), std::string::npos) << run.output;
    EXPECT_EQ(test::ReadFile(home / "ISO" / "net.iso"), test::ReadFile(served / "net.iso")) << run.output;
  }

  TempDir dir;
  fs::path home, served, fake_bin;
};

TEST_F(DownloadNetwork, ImageIsFetchedAndAttachedWhilePingFails) {
  test::MakeIso(served / "net.iso", 1200000, 31);
  test::LoopbackServer server(served, dir.path() / "server.log", 10);
  Catalogue(server.Url("net.iso"));
  ExpectAttached(Download());
  // The server's own log must show the GET, so the image came from this server and not from
  // somewhere else.
  EXPECT_NE(test::ReadFile(dir.path() / "server.log").find("GET /net.iso"), std::string::npos);
}

TEST_F(DownloadNetwork, RefusedConnectionIsNamedWithHostAndPort) {
  test::RefusingPort refusing;
  Catalogue(refusing.Url("net.iso"));

  const ProcessResult run = Download();
  // The refused port must end in a non-zero exit, the message must name exactly the address
  // RefusingPort reports, and no net.iso may be left in the image folder.
  EXPECT_NE(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("connection refused by " + refusing.Address()), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(home / "ISO" / "net.iso"));
}

struct ProxyCase {
  const char* scheme;
  const char* variable;  // the one set to the proxy
  const char* no_proxy;  // hosts reached directly
  // Whether the proxy log must show this case's request (true) or stay empty (false).
  bool through_proxy;
};

TEST_F(DownloadNetwork, ProxyOfTheVariablesCarriesTheTransfer) {
  // Four cases cover each scheme in both spellings and go through the proxy. The last sets
  // no_proxy to the loopback names, so the http transfer must go direct and leave the proxy log
  // empty.
  const ProxyCase cases[] = {
      {"http", "http_proxy", "", true},
      {"http", "HTTP_PROXY", "", true},
      {"https", "https_proxy", "", true},
      {"https", "HTTPS_PROXY", "", true},
      {"http", "http_proxy", "localhost,127.0.0.1", false},
  };
  test::MakeIso(served / "net.iso", 1200000, 32);
  const fs::path ca = dir.path() / "ca";
  test::MakeTestCa(ca);
  // The test CA is given to the program once for all cases, so the https servers, whose
  // certificates come from the same CA folder, can be checked against it.
  Setting("Download", "ca_certificate", (ca / "ca.pem").string());
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " " + c.variable + " no_proxy=" + c.no_proxy);
    // Each case starts with no image folder and no logs, so an image or request line left by an
    // earlier case cannot satisfy this case's checks.
    fs::remove_all(home / "ISO");
    const fs::path server_log = dir.path() / "server.log", proxy_log = dir.path() / "proxy.log";
    fs::remove(server_log);
    fs::remove(proxy_log);
    const bool tls = std::string(c.scheme) == "https";
    // Only https cases get a certificate and key; empty paths give a plain http server.
    test::LoopbackServer server(served, server_log, 10, tls ? ca / "server.pem" : fs::path(),
                                tls ? ca / "server.key" : fs::path());
    test::LoopbackProxy proxy(proxy_log);
    Catalogue(server.Url("net.iso"));
    auto env = NoProxyVariables();
    SetVariable(env, c.variable, proxy.Address());
    SetVariable(env, "no_proxy", c.no_proxy);

    ExpectAttached(Download(env));
    const std::string authority = server.Url("").substr(std::string(c.scheme).size() + 3);  // "127.0.0.1:port/"
    const std::string request = tls ? "CONNECT " + authority.substr(0, authority.size() - 1) + " login=-"
                                    : "GET " + server.Url("net.iso") + " login=-";
    const std::string seen = test::ReadFile(proxy_log);
    // The proxy log is compared as a whole: in the no_proxy case, any line at all means the proxy
    // was contacted.
    if (c.through_proxy)
      EXPECT_NE(seen.find(request), std::string::npos) << seen;
    else
      EXPECT_EQ(seen, "");
  }
}

}  // namespace
}  // namespace velmo
