#pragma once
// The update's HTTPS requests through libcurl, through the proxy of the options. Only
// https:// addresses are taken; the server's certificate and host name are always
// verified, against the system's CA store or the certificates of `ca_file`. A body is
// saved under a temporary name and renamed into place only when the whole answer
// arrived, so an interrupted transfer leaves no file behind.

#include <filesystem>
#include <map>
#include <string>

namespace velmo {

struct HttpOptions {
  std::string ca_file;  // empty: the system's CA store
  // The proxy address ("http://127.0.0.1:3128"); empty: straight to the server. The
  // environment's variables are not read here (app/net_proxy.h chooses).
  std::string proxy;
  std::string proxy_user, proxy_password;  // the proxy login, when there is one
  long connect_timeout_s = 20;
  long timeout_s = 600;
};

struct HttpResult {
  bool ok = false;    // a complete 2xx answer
  long status = 0;    // the HTTP status, 0 when none came
  std::string error;  // why it failed (libcurl's words or the status)
  // Response headers, names in lower case.
  std::map<std::string, std::string> headers;
  std::string Header(const std::string& lower_name) const {
    auto found = headers.find(lower_name);
    return found == headers.end() ? std::string() : found->second;
  }
};

// POSTs one form field (`name`=`value`, URL-encoded) and saves the body as `out`.
HttpResult HttpPostToFile(const std::string& url, const std::string& name, const std::string& value,
                          const std::filesystem::path& out, const HttpOptions& options);

// GETs `url` into `body` (at most 1 MiB).
HttpResult HttpGetText(const std::string& url, std::string& body, const HttpOptions& options);

// Whether `url` is an https:// address.
bool IsHttpsAddress(const std::string& url);

}  // namespace velmo
