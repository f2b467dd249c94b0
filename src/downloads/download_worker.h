#pragma once
// `DownloadWorker`: the worker of one download slot. It fetches the image of one catalogue
// entry with wget into "<file>.temp" in the image folder (resuming a partial file),
// shows its progress, unpacks archives, checks the result (the entry's SHA-256 when the
// catalogue gives one, the 7-Zip test of a disk image) and only then puts the file in
// place under its name, moving an older file of that name aside (listed in CFG/older),
// and attaches it to the entry. A corrupt result is deleted; the older file was never
// touched. Every notification runs on the queue's thread (bound by the queue).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "catalogue/software.h"

namespace velmo {

struct AppContext;

// The queue values the workers read and write from their threads.
struct QueueShared {
  std::atomic<bool> OrderedStart{false};
  std::atomic<int> NextStartSlot{0};
  std::atomic<int> InitialBatch{0};
  std::atomic<int> DownloadsDone{0};
};

// The texts of one slot row.
struct SlotRowTexts {
  std::string name, speed, percent, size, time;
};

class DownloadWorker {
 public:
  DownloadWorker(AppContext& ctx, QueueShared& shared, Software entry, int slot, std::filesystem::path iso_dir,
                 int wait_tenths);
  ~DownloadWorker();  // joins the thread (call Stop first when it may still run)
  DownloadWorker(const DownloadWorker&) = delete;
  DownloadWorker& operator=(const DownloadWorker&) = delete;

  void Start();
  // The stop routine, run from outside (PAUSE, CLEAR, a slot's Stop, exit): wget's
  // process group is killed, the slot flag goes "False" and the slot ends (once).
  void Stop();
  // The SlotFlags value: "True" while the worker runs.
  bool Active() const { return flag_; }
  // The thread has nothing more to do (it may be joined without waiting).
  bool Finished() const { return finished_; }
  // The size text the slot row shows.
  std::string ShownSize() const;

  const int SlotIndex;
  int ListIndex = 0;
  const int WaitTenths;
  const Software Entry;
  const std::filesystem::path IsoDir;
  std::atomic<bool> UserStopped{false};
  // Milliseconds between the refreshes of the slot row (750 by default).
  int refresh_ms = 750;

  // Notifications.
  std::function<void(int slot, const SlotRowTexts& row)> OnSlotProgress;
  std::function<void(const std::string& line)> OnReportLine;
  std::function<void(const std::string& text)> OnStatusPanel;
  std::function<void(const std::string& button, bool enabled)> OnButtonState;
  std::function<void(const Software& entry)> OnDropFromList;
  std::function<void(const Software& entry)> OnAttachImage;
  std::function<void(int slot)> OnStartNext;
  std::function<void(int slot, const Software& entry)> OnSlotFinished;
  // The restart question; false (No) when unbound.
  std::function<bool(const std::string& title, const std::string& text)> OnQuestion;

 private:
  enum class Outcome { Done, Failed, Corrupted, Stopped, Restart };

  void Run();
  Outcome Attempt();
  Outcome FinishDownload(const std::string& file);
  Outcome Corrupted(const std::string& file, const std::filesystem::path& candidate, const std::string& message);
  void StopRoutine();
  bool Sleep(int ms);  // false when the worker was stopped meanwhile
  void Report(const std::string& text);
  void Refresh(bool force);

  AppContext& ctx_;
  QueueShared& shared_;
  std::thread thread_;
  std::atomic<bool> flag_{true};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> wget_running_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> done_{false};  // the run reached its end steps
  mutable std::mutex texts_mutex_;
  SlotRowTexts texts_;
  std::chrono::steady_clock::time_point last_refresh_{};
  bool refreshed_ = false;
};

// "Archive" extensions of a download, compared exactly: .zip .rar .tar .gz .br2 .bz2.
bool IsArchiveName(const std::string& name);
// The path with every extension removed ("a/x.tar.gz" -> "a/x").
std::filesystem::path WithoutExtensions(const std::filesystem::path& path);
// The SHA-256 of a file as lower-case hex; empty when it cannot be read.
std::string FileSha256(const std::filesystem::path& file);

}  // namespace velmo
