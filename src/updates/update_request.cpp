/*
 * Builds and sends the update request and saves its answer. The last-update time comes from the
 * force marker or the newest catalogue version. It is put into a query, filtered to permitted
 * characters, enciphered, and posted. The answer body goes to UpdateFile, and a non-empty
 * signature header is written beside it. UpdateCheckJob runs this either on the caller's thread
 * (Run) or on its own (Start), then calls OnUpdateDone.
 */
#include "updates/update_request.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "app/context.h"
#include "app/net_proxy.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/cipher.h"
#include "updates/http_client.h"
#include "updates/update_settings.h"
#include "updates/update_strings.h"

namespace velmo {

namespace fs = std::filesystem;

fs::path UpdateFilePath(const AppContext& ctx) { return ctx.program_folder / kUpdateFileName; }

// Appends rather than replacing the extension: regole.zip becomes regole.zip.sig.
fs::path SignatureFilePath(const fs::path& update_file) { return update_file.string() + ".sig"; }

// "YYYY-MM-DD hh.nn" keeps its first 13 characters "YYYY-MM-DD hh", drops the '.', then adds ':',
// "nn" and ":00".
std::string CatalogueVersionTime(std::string_view v) {
  if (!IsCatalogueVersion(v)) return {};
  std::string out(v.substr(0, 13));
  out += ':';
  out += v.substr(14, 2);
  out += ":00";
  return out;
}

std::string LastUpdateTime(AppContext& ctx, const std::vector<std::string>& catalogue_versions) {
  std::error_code ec;
  const fs::path marker = ctx.cfg() / kForceUpdateFile;
  // The marker is consumed, so only the next request is forced.
  if (fs::exists(marker, ec)) {
    fs::remove(marker, ec);
    return kNoLastUpdate;
  }
  std::string latest;
  // The fixed-width format makes string order match time order; invalid versions map to "" and
  // never win.
  for (const auto& version : catalogue_versions) latest = std::max(latest, CatalogueVersionTime(version));
  return latest.empty() ? std::string(kNoLastUpdate) : latest;
}

std::string PermittedQueryText(std::string_view text) {
  std::string out;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)) || std::string_view(" -.:_=&").find(c) != std::string_view::npos)
      out += c;
  return out;
}

std::string UpdateQuery(const std::string& version, const std::string& last_update) {
  // The filtering happens after joining the parts, so characters outside the set vanish from the
  // version and the time too.
  return PermittedQueryText("versione=" + version + "&ultimo_agg=" + last_update);
}

UpdateCheckJob::UpdateCheckJob(AppContext& ctx, std::vector<std::string> catalogue_versions)
    : UpdateFile(UpdateFilePath(ctx)), ctx_(ctx), versions_(std::move(catalogue_versions)) {}

// Joining here keeps the thread from outliving the object its lambda refers to.
UpdateCheckJob::~UpdateCheckJob() { Wait(); }

void UpdateCheckJob::Start() {
  // Joins an earlier run first, since assigning to a still-joinable std::thread terminates the
  // program.
  Wait();
  thread_ = std::thread([this] { Run(); });
}

void UpdateCheckJob::Wait() {
  if (thread_.joinable()) thread_.join();
}

void UpdateCheckJob::Run() {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ctx_.ui->SetStatus(kPanelActivity, " ... " + rsupdchecking.Text() + " ... ");
  // May delete the force marker as a side effect.
  last_update = LastUpdateTime(ctx_, versions_);
  ctx_.log.WriteLog("Start download updates...");

  // An answer left by an earlier run must not pass for this one's.
  std::error_code ec;
  const fs::path signature_file = SignatureFilePath(UpdateFile);
  fs::remove(UpdateFile, ec);
  fs::remove(signature_file, ec);

  const UpdateSettings settings = ReadUpdateSettings(ctx_);
  const std::string query = UpdateQuery(ctx_.program_version, last_update);
  const std::string enciphered = CipherText(query, UpdatePassPhrase(ctx_));
  HttpOptions options = HttpOptionsFor(ctx_, settings.server);
  if (!options.proxy.empty()) ctx_.log.WriteLog("Update request through the proxy " + ProxyHostPort(options.proxy));
  HttpResult answer = HttpPostToFile(settings.server, "velmo", enciphered, UpdateFile, options);
  // Cleared on each run, so a success does not keep an earlier failure's text.
  error.clear();
  if (answer.ok) {
    const std::string signature = answer.Header(kSignatureHeader);
    if (!signature.empty()) {
      // The signature is small and written after the answer: a missing .sig only ever
      // means "unsigned", which refuses the archive.
      FILE* out = std::fopen(signature_file.c_str(), "wb");
      // A failed open is ignored; the missing .sig then reads as unsigned.
      if (out) {
        std::fwrite(signature.data(), 1, signature.size(), out);
        std::fclose(out);
      }
    }
  } else {
    error = answer.error;
    ctx_.log.WriteLog("Update request to " + settings.server + " failed: " + answer.error);
  }

  // The log follows whether a file exists, not whether the request reported success.
  if (fs::exists(UpdateFile, ec)) {
    ctx_.log.WriteLog("Files updated have been downloaded -");
    ctx_.ui->SetStatus(kPanelActivity, " ... " + rsupddownloaded.Text() + " ... " + rsupdupdating.Text());
  } else {
    ctx_.log.WriteLog("Files with update are absent 0");
  }
  // The notification runs on whichever thread ran Run.
  if (OnUpdateDone) OnUpdateDone(*this);
}

}  // namespace velmo
