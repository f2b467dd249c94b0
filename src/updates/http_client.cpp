/*
 * Runs the update code's HTTPS requests through libcurl. NewRequest builds a handle with the
 * shared settings: https only, no redirects, peer and host checks, timeouts, proxy, and header
 * capture into the result. HttpGetText and HttpPostToFile each add their own body sink and run
 * curl_easy_perform. Finish then sets ok only for a transfer without a libcurl error and with a
 * 2xx status. libcurl's global state is set up once per process, before the first handle.
 */
#include "updates/http_client.h"

#include "app/ascii_text.h"
#include "app/net_proxy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The cap on HttpGetText bodies: 1 MiB.
constexpr size_t kMaxTextBody = 1 << 20;

void GlobalInit() {
  static std::once_flag once;
  // std::call_once runs the global init a single time even when requests start from several
  // threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl calls this once per header line. The status line and the blank end line have no colon
// and are skipped. Names are lowercased and values trimmed; a repeated name keeps its last value.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::map<std::string, std::string>*>(user);
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = LowerAscii(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    const char* blanks = " \t\r\n";
    auto first = value.find_first_not_of(blanks);
    value =
        first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(blanks) - first + 1);
    (*headers)[name] = value;
  }
  // Returning the full length tells libcurl to go on; any other count aborts the transfer.
  return size * count;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  // fwrite counts whole items, so the product equals libcurl's byte count only when everything was
  // written; a short write aborts the transfer.
  return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

size_t WriteToString(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  // Returning 0 makes libcurl stop with a write error, so a body over the cap ends as a failed
  // request, not a truncated one.
  if (body->size() + size * count > kMaxTextBody) return 0;
  body->append(data, size * count);
  return size * count;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// The settings every request shares: verified TLS, https only, no redirects to elsewhere.
CurlHandle NewRequest(const std::string& url, const HttpOptions& options, HttpResult& result) {
  GlobalInit();
  // A failed curl_easy_init yields an empty handle, which callers check; the deleter frees the
  // handle on every return path.
  CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return curl;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only https may be used, and with redirects off a 3xx answer ends as a non-2xx failure in
  // Finish.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  // Keeps libcurl from using signals for its timeouts, which matters when requests run off the
  // main thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_s);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeout_s);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "VELMO/" VELMO_VERSION);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, CollectHeader);
  // The headers land in the caller's result, so that result must outlive the handle.
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &result.headers);
  // An empty proxy also keeps libcurl from reading the variables by itself.
  curl_easy_setopt(c, CURLOPT_PROXY, options.proxy.c_str());
  // A login is set only together with a proxy; without a proxy, proxy_user is ignored.
  if (!options.proxy.empty() && !options.proxy_user.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, options.proxy_user.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, options.proxy_password.c_str());
  }
  return curl;
}

void Finish(CURL* c, CURLcode code, const char* error_buffer, const HttpOptions& options, HttpResult& result) {
  // status keeps 0 when no response arrived. The error buffer's text is preferred because it is
  // more specific than curl_easy_strerror.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  if (code != CURLE_OK) {
    result.error = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    // The proxy is named without its login.
    if (!options.proxy.empty()) result.error += " (through the proxy " + ProxyHostPort(options.proxy) + ")";
  } else if (result.status < 200 || result.status > 299) {
    result.error = "the server answered HTTP " + std::to_string(result.status);
  } else {
    result.ok = true;
  }
}

}  // namespace

bool IsHttpsAddress(const std::string& url) {
  if (url.size() < 9) return false;
  return EqualsNoCase(url.substr(0, 8), "https://");
}

HttpResult HttpPostToFile(const std::string& url, const std::string& name, const std::string& value,
                          const fs::path& out, const HttpOptions& options) {
  HttpResult result;
  if (!IsHttpsAddress(url)) {
    result.error = "not an https:// address: " + url;
    return result;
  }
  CurlHandle curl = NewRequest(url, options, result);
  if (!curl) {
    result.error = "libcurl could not start a request";
    return result;
  }
  // If escaping returns null, the field is sent with an empty value instead of failing.
  char* escaped = curl_easy_escape(curl.get(), value.c_str(), static_cast<int>(value.size()));
  const std::string form = name + "=" + (escaped ? escaped : "");
  curl_free(escaped);

  // The body goes to out + ".part" and replaces out only after success, so out never holds a
  // partial answer.
  const fs::path part = out.string() + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (!file) {
    result.error = "cannot write " + part.string();
    return result;
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_buffer);
  // libcurl does not copy POSTFIELDS, so form must live until perform returns, as it does here.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, file);
  CURLcode code = curl_easy_perform(curl.get());
  // The flush is checked before closing, so a failed write of the buffered tail still fails an
  // otherwise good transfer.
  const bool written = std::fflush(file) == 0;
  std::fclose(file);
  Finish(curl.get(), code, error_buffer, options, result);
  if (result.ok && !written) {
    result.ok = false;
    result.error = "cannot write " + part.string();
  }
  std::error_code ec;
  // On success the part file replaces out. If the transfer or the rename failed, the part file is
  // removed, and a rename error is reported against out.
  if (result.ok) fs::rename(part, out, ec);
  if (!result.ok || ec) {
    if (ec) {
      result.ok = false;
      result.error = "cannot write " + out.string();
    }
    fs::remove(part, ec);
  }
  return result;
}

HttpResult HttpGetText(const std::string& url, std::string& body, const HttpOptions& options) {
  HttpResult result;
  // The body is cleared at the start and again on failure, so the caller never sees a partial
  // body.
  body.clear();
  if (!IsHttpsAddress(url)) {
    result.error = "not an https:// address: " + url;
    return result;
  }
  CurlHandle curl = NewRequest(url, options, result);
  if (!curl) {
    result.error = "libcurl could not start a request";
    return result;
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToString);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  CURLcode code = curl_easy_perform(curl.get());
  Finish(curl.get(), code, error_buffer, options, result);
  if (!result.ok) body.clear();
  return result;
}

}  // namespace velmo
