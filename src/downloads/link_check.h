#pragma once
// Link checks with wget's spider mode (headers only): `LinkCheckJob` for one entry
// (before it is queued, and "Test link"), `CatalogueLinkCheck` for the whole catalogue ("Verify all
// link"), which writes verifica_link.txt in the program folder. The marker file
// tools/check.txt is the stop signal of the full check: deleting it stops the check
// before its next entry. Certificates are verified.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/software.h"

namespace velmo {

struct AppContext;

// The wget log of one check: tools/<name without "." and " ">.txt.
std::filesystem::path SpiderLogPath(const AppContext& ctx, const std::string& name);

class LinkCheckJob {
 public:
  LinkCheckJob(AppContext& ctx, Software entry, bool always_ask);
  ~LinkCheckJob();
  void Start();
  bool Finished() const { return finished_; }
  // Runs the check on the calling thread (Start runs it on its own thread).
  void Run();

  Software CheckEntry;
  std::int64_t RemoteSize = -1;
  // Why the link could not be checked (the name, the address that refused, the HTTP
  // status ...); empty when the server answered.
  std::string Failure;
  const bool AlwaysAsk;
  // Sent at the end with the size and the entry (its link replaced by a redirect's).
  std::function<void(std::int64_t size, const Software& entry, bool always_ask)> OnLinkChecked;
  // Status panel 1 and the spaces message; both optional.
  std::function<void(const std::string& text)> OnStatusPanel;
  std::function<void(const std::string& text)> OnMessage;

 private:
  AppContext& ctx_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

// One category of the full check.
struct LinkCategory {
  std::string name;  // "Antivirus", "Utility", "Linux", "Useful Softwares", "Extra"
  const SoftwareList* entries = nullptr;
};

class CatalogueLinkCheck {
 public:
  // The categories in their order; "Useful Softwares" and "Extra" are skipped when empty.
  CatalogueLinkCheck(AppContext& ctx, std::vector<LinkCategory> categories);
  ~CatalogueLinkCheck();
  void Start();
  void Run();
  bool Finished() const { return finished_; }
  // Deletes the marker: the check stops before its next entry.
  void RequestStop();

  std::filesystem::path ReportFile() const;  // verifica_link.txt
  std::filesystem::path Marker() const;      // tools/check.txt

  std::function<void(const std::string&text)> OnLabelType, OnLabelNumber, OnReportLine, OnStatusPanel, OnStateReady;
  std::function<void()> OnEnd;

  // What the check found, per category name (also written to the report file).
  struct Result {
    std::string category;
    std::vector<std::string> broken, unknown_size, good;
    std::string failure;  // why the last link checked failed
  };
  std::vector<Result> results;
  bool stopped = false;  // the marker went away before the end
  bool wget_missing = false;

 private:
  // `SpiderCheck`: 1 good, 0 broken, -1 wget missing.
  int SpiderCheck(const std::string& link, const std::string& name, Result& result);
  bool CheckOneLink(const Software& entry, Result& result);
  void AppendReport(const std::string& line);

  AppContext& ctx_;
  std::vector<LinkCategory> categories_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

// "Test link": the text the report pane and the status label get for a checked size;
// the on-line text for 0 or at least 1 048 576 bytes.
bool LinkIsOnline(std::int64_t size);

}  // namespace velmo
