#pragma once
// The download queue: the entries waiting for their download (the list `ListDownload`,
// kept across runs in CFG/d_list.xml), up to five slots each run by a `DownloadWorker`, and
// the commands of the Downloader page and the Download menu. All of it is changed on
// the thread that owns the queue; workers reach it through the Dispatcher. The window
// and velmo-cli redraw from the public state when `on_changed` fires.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue_lists.h"
#include "downloads/dispatcher.h"
#include "downloads/download_worker.h"
#include "downloads/link_check.h"

namespace velmo {

struct AppContext;

inline constexpr int kMaxSlots = 5;

struct QueueRow {
  Software entry;
  std::string SizeText;  // FormatSize of the remote size
};

struct SlotRow {
  std::string name, size, speed, time;
  int position = 0;  // 0..100
};

struct DownloadButtons {
  bool startDL = false, runDL = false, clearDL = false;
  std::string startCaption = "START";
  std::array<bool, kMaxSlots> stop{};
};

// The list-file operations on the d_list.xml layout (the charger.xml layout).
bool QueueFileContains(AppContext& ctx, const std::filesystem::path& file, const std::string& id);
bool AppendToList(AppContext& ctx, const std::filesystem::path& file, const Software& entry, std::int64_t size);
bool RemoveFromList(AppContext& ctx, const std::filesystem::path& file, const Software& entry);

class DownloadQueue {
 public:
  DownloadQueue(AppContext& ctx, CatalogueLists& lists, Dispatcher& dispatcher);
  // Stops every worker (closeThDownload) and waits for the threads.
  ~DownloadQueue();

  // ---- State (read it on the owner's thread).
  std::vector<QueueRow> ListDownload;
  bool DownloadsActive = false;
  int DownloadsTotal = 0;
  int DownloadsDone() const { return shared_.DownloadsDone; }
  std::array<SlotRow, kMaxSlots> Slots;
  DownloadButtons Buttons;
  int NumDL = 1;
  // The workers created since START (the slot flags are their Active()).
  std::vector<std::unique_ptr<DownloadWorker>> WorkerList;
  // The counter text of status panel 3 ("done/total", or "0").
  std::string CounterText() const;

  // ---- Hooks for the window and velmo-cli.
  std::function<void()> on_changed;
  std::function<void(const Software& entry)> on_attached;  // after the image is attached
  std::function<void()> on_show_page;                      // switch to the Downloader page
  std::function<void(const std::string& link)> open_link;  // the browser
  // Tests shorten the pause between downloads and the refresh period.
  int refresh_ms = 750;

  std::filesystem::path DList() const;
  std::filesystem::path ImageFolder() const;  // Settings/ISO_directory

  // ---- Entry points.
  // The single way into the queue (Download pop-up item, download column, a tick).
  void RequestDownload(const Software& entry, bool alwaysAsk);
  // wget present? then the link check, whose end calls AddToQueue.
  bool AddDownload(const Software& entry, bool alwaysAsk);
  // `failure`: why the link check could not ask the server (shown with "Link not found").
  void AddToQueue(const Software& entry, std::int64_t size, bool alwaysAsk, const std::string& failure = {});
  void StartDownloads();
  void ClearQueue();
  void NumDLChange(int value);
  void closeSingleThread(int slot);
  void StartNextDownload(int slot);
  void WorkerEnded(int slot, const Software& entry);
  // "Delete" of the pop-up (by_icon: the double click on the remove icon).
  void RemoveRow(int row, bool by_icon);
  void MoveUp(int row);
  void MoveDown(int row);
  bool SaveQueueFile(const std::filesystem::path& file);
  void LoadList(const std::filesystem::path& file);
  void LoadQueueFile(const std::filesystem::path& file);
  // The menu items that ask for a file or folder first.
  void ChooseAndSaveList();
  void ChooseAndLoadList();
  void ChooseDownloadFolder();
  // "Test link" and its result.
  void testLinkDown(const Software& entry);
  void LinkTestResult(std::int64_t size, const Software& entry, const std::string& failure = {});
  // Stops without re-queuing (CLEAR, exit) / back at the head of the queue (PAUSE).
  void closeThDownload();
  void stopThDownload();
  // The window's Cancel: every running download is stopped as its slot's Stop stops it
  // (wget's process group ended, the partial file kept for the next start, nothing
  // counted as downloaded); the entries wait at the head of the queue in their order,
  // their slot rows say "Cancelled" and the report says what happened. Returns the
  // number of downloads stopped.
  int CancelDownloads();
  // A download runs (or is about to start in a slot).
  bool Running() const { return DownloadsActive || ActiveCount() > 0; }

  int ActiveCount() const;
  // Nothing runs: every worker thread and link check has ended.
  bool Idle() const;
  // Joins the threads that have finished.
  void Reap();
  // Pumps the dispatcher until every worker and link check has ended.
  void WaitForThreads();

 private:
  void startThDownload(const Software& entry, int slot, const std::filesystem::path& iso_dir, int wait_tenths);
  void SlotRowUpdate(int slot, const SlotRowTexts& row);
  void SetButtonState(const std::string& name, bool enabled);
  void AttachImage(const Software& entry);
  void Changed();
  int LowestFreeSlot() const;
  bool Sync(const std::function<void()>& work);
  std::vector<DownloadWorker*> Workers() const;

  AppContext& ctx_;
  CatalogueLists& lists_;
  Dispatcher& dispatcher_;
  QueueShared shared_;
  std::vector<std::unique_ptr<DownloadWorker>> retired_;
  std::vector<std::unique_ptr<LinkCheckJob>> checks_;
  std::atomic<bool> closing_{false};
  std::string shown_counter_;
};

// "Delete old images" of the File menu: deletes the files listed in CFG/older and the
// list itself. Returns the status text shown.
std::string DeleteOldImages(AppContext& ctx);

}  // namespace velmo
