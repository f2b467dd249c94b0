#pragma once
// The update request (`UpdateCheckJob`): asks the update server for what changed since the
// catalogue's last update and saves the answer as `UpdateFile` (ProgramFolder/regole.zip),
// with the answer's detached signature (header "Velmo-Signature") beside it as
// regole.zip.sig. The request is an HTTPS POST of one form field "velmo", the query
// "versione=<version>&ultimo_agg=<last update>" enciphered with the catalogue cipher
// under the program's pass phrase.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmo {

struct AppContext;

inline constexpr const char* kUpdateFileName = "regole.zip";
inline constexpr const char* kForceUpdateFile = "ForceUpdate.txt";
inline constexpr const char* kSignatureHeader = "velmo-signature";
// The last-update time sent when none is known or an update is forced.
inline constexpr const char* kNoLastUpdate = "2015-01-01 12.00";

std::filesystem::path UpdateFilePath(const AppContext& ctx);
// The signature saved beside `update_file`.
std::filesystem::path SignatureFilePath(const std::filesystem::path& update_file);

// A catalogue version ("YYYY-MM-DD hh.nn") as "YYYY-MM-DD hh:nn:ss"; "" for anything else.
std::string CatalogueVersionTime(std::string_view version);

// The last-update time: the latest of `catalogue_versions` as "YYYY-MM-DD hh:nn:ss", or
// kNoLastUpdate when none is known or CFG/ForceUpdate.txt exists (which is deleted then).
std::string LastUpdateTime(AppContext& ctx, const std::vector<std::string>& catalogue_versions);

// The query with every character outside the permitted set (letters, digits and
// " -.:_=&") removed.
std::string PermittedQueryText(std::string_view text);
std::string UpdateQuery(const std::string& version, const std::string& last_update);

// `UpdateCheckJob`: one request on its own thread. Set the fields, then Start(); the
// notification runs on the request's thread when it ends (the window marshals it onto
// its own thread). Wait() joins.
class UpdateCheckJob {
 public:
  UpdateCheckJob(AppContext& ctx, std::vector<std::string> catalogue_versions);
  ~UpdateCheckJob();
  UpdateCheckJob(const UpdateCheckJob&) = delete;
  UpdateCheckJob& operator=(const UpdateCheckJob&) = delete;

  std::filesystem::path UpdateFile;
  std::function<void(UpdateCheckJob&)> OnUpdateDone;
  // Why no answer was saved (empty when one was, or the server sent nothing).
  std::string error;
  std::string last_update;  // the time the request carried

  void Start();
  void Wait();
  // The request itself, on the calling thread (Start runs it on a new one).
  void Run();

 private:
  AppContext& ctx_;
  std::vector<std::string> versions_;
  std::thread thread_;
};

}  // namespace velmo
