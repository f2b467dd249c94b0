#pragma once
// The argument vectors and the environment of every wget run: downloads and link
// checks. Certificates are always verified (wget's default; never
// --no-check-certificate); the setting Download/ca_certificate names an extra file of
// trusted authorities. With Download/proxy on, the proxy user and password reach wget
// through a private wgetrc (CFG/wgetrc, mode 0600, named by WGETRC), never through the
// command line, which every user of the machine can read; the proxy itself comes from
// the usual variables (app/net_proxy.h), handed to wget in the lower-case forms it reads
// whichever form was set. wget runs with LC_ALL=C so that its
// "Length" lines read the same in every language.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/tool_table.h"

namespace velmo {

struct AppContext;

struct WgetRun {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;
};

// wget --continue --progress=dot --output-document=<output> <link>
WgetRun DownloadCommand(AppContext& ctx, const Tool& wget, const std::filesystem::path& output,
                        const std::string& link);
// wget --spider --output-file=<log> <link>
WgetRun SpiderCommand(AppContext& ctx, const Tool& wget, const std::filesystem::path& log_file,
                      const std::string& link);

// The name a download gets: the last path part of the link, without a query or a
// fragment; "download" when that is empty or not a plain name ("." or "..").
std::string FileNameFromLink(const std::string& link);
// The host of a link ("127.0.0.1" of "https://127.0.0.1:8443/a.iso").
std::string HostOfLink(const std::string& link);

// The wgetrc text for a proxy login (pure; exposed for tests). Line breaks in the
// values are dropped so that a value cannot add settings.
std::string ProxyWgetrc(const std::string& user, const std::string& password);

// wget's exit code for a failed certificate check.
inline constexpr int kWgetSslFailure = 5;

}  // namespace velmo
