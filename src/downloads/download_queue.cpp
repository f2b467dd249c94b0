/*
 * Keeps the download queue on its owner's thread. RequestDownload starts a LinkCheckJob, and the
 * job's result comes back through the dispatcher into AddToQueue, which asks the user, records the
 * entry in ListDownload and d_list.xml, and may start a worker. StartDownloads launches up to
 * NumDL DownloadWorkers in slots. Each worker callback is wrapped in Sync, so rows, buttons and
 * the queue change only on the owner's thread. Finished workers move to retired_ until Reap drops
 * them, and the destructor pumps the dispatcher until every thread has ended.
 */
#include "downloads/download_queue.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/app_strings.h"
#include "app/context.h"
#include "app/file_in_use.h"
#include "app/format.h"
#include "app/tool_table.h"
#include "catalogue/state_document.h"
#include "catalogue/state_files.h"
#include "downloads/download_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A missing or unreadable file gives 0, so callers cannot tell an absent file from an empty one.
std::int64_t FileSizeOr0(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

// ---- Queue

DownloadQueue::DownloadQueue(AppContext& ctx, CatalogueLists& lists, Dispatcher& dispatcher)
    : ctx_(ctx), lists_(lists), dispatcher_(dispatcher) {
  // The stored count is clamped to 1..kMaxSlots: a stored 0 gives 1 and a stored 9 gives 5.
  NumDL = static_cast<int>(std::clamp<long long>(ctx.settings.ReadInt("Download", "numDL", 3), 1, kMaxSlots));
}

DownloadQueue::~DownloadQueue() {
  // The hooks are cleared first so that nothing calls back into the window while the queue is torn
  // down.
  on_changed = nullptr;
  on_attached = nullptr;
  on_show_page = nullptr;
  closeThDownload();
  // Set after the workers are stopped, so that from here every worker callback's Sync returns
  // false without running and WaitForThreads only waits for the threads to end.
  closing_ = true;
  WaitForThreads();
}

void DownloadQueue::WaitForThreads() {
  auto all_finished = [&] {
    for (const auto* list : {&WorkerList, &retired_})
      for (const auto& worker : *list)
        if (!worker->Finished()) return false;
    for (const auto& check : checks_)
      if (!check->Finished()) return false;
    return true;
  };
  while (!all_finished()) dispatcher_.Pump(20);
  // Every thread has finished here, so Reap empties retired_ and checks_; WorkerList keeps its
  // finished workers.
  Reap();
}

fs::path DownloadQueue::DList() const { return ctx_.cfg() / "d_list.xml"; }

fs::path DownloadQueue::ImageFolder() const {
  return ctx_.settings.ReadString("Settings", "ISO_directory", (ctx_.program_folder / "ISO").string());
}

std::string DownloadQueue::CounterText() const {
  // Nothing queued and nothing done shows "0"; otherwise 2 done of 5 gives "2/5".
  if (DownloadsTotal == 0 && DownloadsDone() == 0) return "0";
  return std::to_string(DownloadsDone()) + "/" + std::to_string(DownloadsTotal);
}

void DownloadQueue::Changed() {
  const std::string counter = CounterText();
  // The status panel is written only when the text changes, while on_changed fires on every call.
  if (counter != shown_counter_) ctx_.ui->SetStatus(kPanelDownloads, counter);
  shown_counter_ = counter;
  if (on_changed) on_changed();
}

int DownloadQueue::ActiveCount() const {
  int count = 0;
  for (const auto& worker : WorkerList)
    if (worker->Active()) ++count;
  return count;
}

// Unlike ActiveCount, this looks at whether threads have ended rather than at Active(), and it
// includes retired workers and link checks.
bool DownloadQueue::Idle() const {
  // A worker whose flag is "False" may still be on its way to WorkerEnded.
  for (const auto* list : {&WorkerList, &retired_})
    for (const auto& worker : *list)
      if (!worker->Finished()) return false;
  for (const auto& check : checks_)
    if (!check->Finished()) return false;
  return true;
}

// Drops retired workers and link checks that have finished; unfinished ones stay for a later Reap,
// and WorkerList is left alone.
void DownloadQueue::Reap() {
  auto finished = [](const auto& p) { return p->Finished(); };
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(), finished), retired_.end());
  checks_.erase(std::remove_if(checks_.begin(), checks_.end(), finished), checks_.end());
}

// Returns the lowest slot no active worker holds: with slots 0 and 2 busy it returns 1. A result
// of kMaxSlots means every slot is taken.
int DownloadQueue::LowestFreeSlot() const {
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    bool used = false;
    for (const auto& worker : WorkerList)
      if (worker->Active() && worker->SlotIndex == slot) used = true;
    if (!used) return slot;
  }
  return kMaxSlots;
}

bool DownloadQueue::Sync(const std::function<void()>& work) {
  // While the queue is being destroyed the workers' notifications are dropped.
  if (closing_) return false;
  return dispatcher_.Sync(work);
}

void DownloadQueue::RequestDownload(const Software& entry, bool alwaysAsk) {
  // No ping first: many networks drop it while they carry HTTP. The link check asks the
  // server itself and says why when it cannot.
  const fs::path dlist = DList();
  while (IsFileInUse(ctx_, dlist)) SleepMs(100);
  // An entry already in the list file is not queued twice; only an information message is shown.
  if (QueueFileContains(ctx_, dlist, entry.ID)) {
    ctx_.ui->Message(MessageKind::Information, kProgramTitle, rsalreadyindl.Text());
    return;
  }
  // Without a download link the user is offered the home page instead. Nothing is queued either
  // way, and the page opens only when open_link is set.
  if (!entry.LinkDownload.empty()) {
    AddDownload(entry, alwaysAsk);
  } else if (!entry.LinkHome.empty()) {
    const std::string question =
        FormatRs(rsaccesspage, "%s", {entry.Name}, "Link missing. Access to page of " + entry.Name + "?", &ctx_.log);
    if (ctx_.ui->Question(rsmissinglink.Text() + " - " + entry.Name, question) && open_link) open_link(entry.LinkHome);
  }
}

// Returns false only when wget is missing. Otherwise the check runs on its own thread and its
// result arrives later through AddToQueue.
bool DownloadQueue::AddDownload(const Software& entry, bool alwaysAsk) {
  ctx_.log.WriteLog("Adding Download " + entry.Name);
  if (!EnsureWget(ctx_)) return false;
  // Reaping first keeps checks_ from growing with finished checks.
  Reap();
  auto check = std::make_unique<LinkCheckJob>(ctx_, entry, alwaysAsk);
  // The [&] captures are valid because Sync returns only after the work has run or been dropped.
  check->OnStatusPanel = [this](const std::string& text) { Sync([&] { ctx_.ui->SetStatus(kPanelActivity, text); }); };
  check->OnMessage = [this](const std::string& text) {
    Sync([&] { ctx_.ui->Message(MessageKind::Information, kProgramTitle, text); });
  };
  // The job pointer is captured so that AddToQueue receives the job's Failure text; the job stays
  // owned by checks_ until Reap finds it finished.
  check->OnLinkChecked = [this, job = check.get()](std::int64_t size, const Software& checked, bool ask) {
    Sync([&] { AddToQueue(checked, size, ask, job->Failure); });
  };
  check->Start();
  checks_.push_back(std::move(check));
  return true;
}

void DownloadQueue::AddToQueue(const Software& entry, std::int64_t size, bool alwaysAsk, const std::string& failure) {
  const std::string& name = entry.Name;
  ctx_.ui->SetStatus(kPanelActivity, "... " + rswaitmoment.Text() + " ...");
  // A negative size means the check failed, and a size from 1 byte to 1 MiB is rejected too. A
  // size of 0 (unknown) passes, so 524288 is refused while 0 and 734003200 are queued.
  if (size < 0 || (size >= 1 && size <= 1048576)) {
    // The cause the check met, when the server could not be asked, on a line of its own.
    ctx_.ui->Message(MessageKind::Information, kProgramTitle,
                     name + ": " + FormatRs(rslinknotfound, "%s", {"Link"}, "Link not found", &ctx_.log) +
                         (failure.empty() ? "" : "\r\n" + failure));
    ctx_.log.WriteLog("ERROR: " + name + " not added to download! " + entry.LinkDownload);
    ctx_.ui->SetStatus(kPanelActivity, "");
    return;
  }
  std::int64_t local = -1;
  // local stays -1 unless the assigned image file exists; an existing image of exactly the remote
  // size leads to the "same size" question.
  if (!entry.IsoFile.empty() && fs::exists(entry.ImagePath())) local = FileSizeOr0(entry.ImagePath());
  const std::string size_text = size == 0 ? rsunknownsizedl.Text() : FormatSize(size);
  const std::string remember = rsrememberstart.Text();
  std::string question =
      FormatRs(rswanttodownload, "%s %s", {name, size_text}, "Do you want to download " + name, &ctx_.log) +
      "\r\n\r\n" + remember;
  const fs::path dlist = DList();
  // A list file under 190 bytes, or a missing one, counts as fresh; then the reminder is shown as
  // a message or in the report.
  const bool fresh_list = FileSizeOr0(dlist) < 190;
  bool yes = true;
  // The same-size case always asks. Otherwise alwaysAsk or the msgBox setting asks, and when
  // neither applies yes stays true without a question.
  if (local >= 0 && local == size) {
    question += "\r\n\r\n" + rssamesize.Text();
    yes = ctx_.ui->Question(rsdownloadcaption.Text() + " - " + name, question);
  } else if (alwaysAsk || ctx_.settings.ReadBool("Download", "msgBox", false)) {
    yes = ctx_.ui->Question(rsdownloadcaption.Text() + " - " + name, question);
  } else if (fresh_list) {
    ctx_.ui->Message(MessageKind::Information, kProgramTitle, remember);
  }
  if (!yes) {
    ctx_.ui->SetStatus(kPanelActivity, "");
    return;
  }
  SleepMs(200);
  Buttons.clearDL = true;
  // Taken before the entry is added: a worker starts at once only while downloads run and fewer
  // than NumDL are active.
  const bool free_slot = DownloadsActive && ActiveCount() < NumDL;
  if (fresh_list) {
    ctx_.ui->AddReport("");
    ctx_.ui->AddReport(remember);
    ctx_.ui->AddReport("");
  }
  // The entry goes both into memory and into d_list.xml, so it is kept across runs.
  ListDownload.push_back({entry, FormatSize(size)});
  AppendToList(ctx_, dlist, entry, size);
  const std::string added = FormatRs(rsaddtodl, "%s", {name}, name + " add to download list", &ctx_.log);
  ctx_.ui->AddReport("");
  ctx_.ui->AddReport(added);
  ctx_.ui->SetStatusLabel(added);
  ctx_.ui->SetStatus(kPanelActivity, "");
  // The first entry added while nothing runs enables START.
  if (!Buttons.startDL && !DownloadsActive) {
    Buttons.runDL = Buttons.startDL = true;
    Buttons.startCaption = rsdlstart.Text();
  }
  if (ctx_.settings.ReadBool("Download", "msgBox", false))
    ctx_.ui->Message(MessageKind::Information, kProgramTitle, rsaddtodlbox.Text());
  // StartNextDownload takes the queue's head, which may be an older entry rather than this one.
  if (free_slot) {
    const int slot = LowestFreeSlot();
    if (slot < kMaxSlots) StartNextDownload(slot);
  }
  // Counted for every accepted entry, including one that starts at once.
  ++DownloadsTotal;
  ctx_.log.WriteLog("1 --> " + name + " added to download list");
  Changed();
}

void DownloadQueue::startThDownload(const Software& entry, int slot, const fs::path& iso_dir, int wait_tenths) {
  ctx_.log.WriteLog("Prepare for download of " + entry.Name + " in " + iso_dir.string());
  // A new download starts on a clear row (a cancelled one stays shown until then).
  if (slot >= 0 && slot < kMaxSlots) Slots[static_cast<size_t>(slot)] = SlotRow{};
  // Each worker shares shared_ with the queue; its slot and its WorkerList index are fixed at
  // creation.
  auto worker = std::make_unique<DownloadWorker>(ctx_, shared_, entry, slot, iso_dir, wait_tenths);
  DownloadWorker* w = worker.get();
  WorkerList.push_back(std::move(worker));
  w->ListIndex = static_cast<int>(WorkerList.size()) - 1;
  w->refresh_ms = refresh_ms;
  // Progress that arrives after the worker was stopped is ignored, so a cleared or "Cancelled" row
  // is not overwritten.
  w->OnSlotProgress = [this, w](int s, const SlotRowTexts& row) {
    Sync([&] {
      if (w->Active()) SlotRowUpdate(s, row);
    });
  };
  w->OnReportLine = [this](const std::string& line) { Sync([&] { ctx_.ui->AddReport(line); }); };
  w->OnStatusPanel = [this](const std::string& text) { Sync([&] { ctx_.ui->SetStatus(kPanelActivity, text); }); };
  w->OnButtonState = [this, w](const std::string& name, bool enabled) {
    Sync([&] {
      // A worker stopped while this waited for its turn enables nothing any more (its
      // slot's Stop button would stay on over an empty row).
      if (enabled && !w->Active()) return;
      SetButtonState(name, enabled);
    });
  };
  w->OnDropFromList = [this](const Software& e) { Sync([&] { RemoveFromList(ctx_, DList(), e); }); };
  w->OnAttachImage = [this](const Software& e) { Sync([&] { AttachImage(e); }); };
  w->OnStartNext = [this](int s) {
    Sync([&] {
      if (DownloadsActive) StartNextDownload(s);
    });
  };
  w->OnSlotFinished = [this](int s, const Software& e) { Sync([&] { WorkerEnded(s, e); }); };
  // The answer is set on the owner's thread inside Sync; when Sync drops the work while closing,
  // the worker gets false.
  w->OnQuestion = [this](const std::string& title, const std::string& text) {
    bool answer = false;
    Sync([&] { answer = ctx_.ui->Question(title, text); });
    return answer;
  };
  w->Start();
}

void DownloadQueue::SlotRowUpdate(int slot, const SlotRowTexts& row) {
  if (slot < 0 || slot >= kMaxSlots) return;
  SlotRow& s = Slots[static_cast<size_t>(slot)];
  s.name = row.name;
  s.speed = row.speed;
  s.size = row.size;
  s.time = row.time;
  const std::string& p = row.percent;
  // The bar moves only for an all-digit percent, clamped to 0..100: "42" sets 42, while "" or "--"
  // keeps the last position.
  if (!p.empty() && std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
    s.position = std::clamp(std::stoi(p), 0, 100);
  Changed();
}

// The names are "start", "stop" (which drives clearDL) and "stop1".."stop5": "stop3" sets stop[2].
// Any other name changes nothing but still fires Changed.
void DownloadQueue::SetButtonState(const std::string& name, bool enabled) {
  if (name == "start") {
    Buttons.startDL = enabled;
    Buttons.runDL = enabled;
  } else if (name == "stop") {
    Buttons.clearDL = enabled;
  } else if (name.size() == 5 && name.compare(0, 4, "stop") == 0 && name[4] >= '1' && name[4] <= '5') {
    Buttons.stop[static_cast<size_t>(name[4] - '1')] = enabled;
  }
  Changed();
}

// The catalogue entry is looked up by ID and source file, then by ID alone, and only its image
// fields are replaced. When neither lookup finds it, the worker's copy is stored. The entry then
// leaves d_list.xml.
void DownloadQueue::AttachImage(const Software& entry) {
  Software* target = lists_.Find(entry.ID, entry.SourceFile);
  if (!target) target = lists_.FindAnywhere(entry.ID);
  Software stored = target ? *target : entry;
  stored.IsoFile = entry.IsoFile;
  stored.IsoPath = entry.IsoPath;
  stored.IsoVersion = entry.IsoVersion;
  if (target) *target = stored;
  StoreAssignment(ctx_, stored);
  if (on_attached) on_attached(stored);
  RemoveFromList(ctx_, DList(), entry);
  Changed();
}

// Works as a toggle: while downloads run it pauses them and puts them back at the queue's head;
// otherwise it starts up to NumDL entries from the head.
void DownloadQueue::StartDownloads() {
  if (DownloadsActive) {
    ctx_.log.WriteLog("Click stop download");
    stopThDownload();
    Buttons.startDL = Buttons.runDL = true;
    Buttons.startCaption = rsdlstart.Text();
    Changed();
    return;
  }
  ctx_.log.WriteLog("Click start download");
  ctx_.ui->SetStatusLabel("");
  for (int panel = 0; panel <= 2; ++panel) ctx_.ui->SetStatus(panel, "");
  ctx_.ui->SetProgress(1, 0, 100);
  ctx_.ui->SetProgress(2, 0, 100);
  const int count = std::min(static_cast<int>(ListDownload.size()), NumDL);
  // With an empty queue the buttons are left as they are.
  if (count == 0) return;
  Buttons.startDL = false;
  Buttons.startCaption = rsdlpause.Text();
  Buttons.runDL = false;
  DownloadsActive = true;
  if (on_show_page) on_show_page();
  const fs::path iso_dir = ImageFolder();
  const int wait = static_cast<int>(ctx_.settings.ReadInt("Download", "wait_new", 20));
  Reap();
  // Workers of the previous run move to retired_, so the new batch gets slots from 0 while the old
  // threads are still waited for.
  for (auto& worker : WorkerList) retired_.push_back(std::move(worker));
  WorkerList.clear();
  // These shared_ fields are set before any worker of the batch starts.
  shared_.OrderedStart = true;
  shared_.NextStartSlot = 0;
  shared_.InitialBatch = count;
  for (int i = 0; i < count; ++i) {
    startThDownload(ListDownload[static_cast<size_t>(i)].entry, i, iso_dir, wait);
    Buttons.stop[static_cast<size_t>(i)] = true;
    SleepMs(100);
  }
  // Started entries are erased only after the loop, so indices 0..count-1 stay valid while it
  // runs.
  ListDownload.erase(ListDownload.begin(), ListDownload.begin() + count);
  Changed();
}

std::vector<DownloadWorker*> DownloadQueue::Workers() const {
  std::vector<DownloadWorker*> workers;
  for (const auto& worker : WorkerList) workers.push_back(worker.get());
  return workers;
}

void DownloadQueue::stopThDownload() {
  DownloadsActive = false;
  // Stopping the last worker renews WorkerList (WorkerEnded): walk a copy.
  std::vector<DownloadWorker*> workers = Workers();
  // Walking backwards and inserting each entry at the front leaves the stopped entries at the head
  // in their original order: w2, then w1, then w0 gives [w0, w1, w2, ...].
  for (auto it = workers.rbegin(); it != workers.rend(); ++it) {
    DownloadWorker& worker = **it;
    if (!worker.Active()) continue;
    ListDownload.insert(ListDownload.begin(), QueueRow{worker.Entry, worker.ShownSize()});
    worker.Stop();
  }
  shared_.OrderedStart = false;
}

// Stops without re-queuing, 300 ms apart after the first stop; the Stop buttons are cleared but
// the slot rows are left as they are.
void DownloadQueue::closeThDownload() {
  DownloadsActive = false;
  bool first = true;
  for (DownloadWorker* worker : Workers()) {
    if (!worker->Active()) continue;
    if (!first) SleepMs(300);
    first = false;
    worker->Stop();
  }
  shared_.OrderedStart = false;
  Buttons.stop.fill(false);
}

// Also deletes d_list.xml and resets both counters, so no list entry outlasts the clear.
void DownloadQueue::ClearQueue() {
  ctx_.ui->SetStatusLabel("");
  closeThDownload();
  ListDownload.clear();
  std::error_code ec;
  fs::remove(DList(), ec);
  shared_.DownloadsDone = 0;
  DownloadsTotal = 0;
  Buttons.startDL = Buttons.runDL = Buttons.clearDL = false;
  Buttons.startCaption = rsdlstart.Text();
  Changed();
}

// Compares against the previously stored value and starts or stops at most one worker. Raising 2
// to 3 with 2 active starts one in the lowest free slot; lowering 3 to 2 with 3 active stops the
// highest-numbered slot, whose entry goes to the queue's end.
void DownloadQueue::NumDLChange(int value) {
  value = std::clamp(value, 1, kMaxSlots);
  const int stored = static_cast<int>(ctx_.settings.ReadInt("Download", "numDL", 3));
  ctx_.settings.WriteInt("Download", "numDL", value);
  NumDL = value;
  if (!DownloadsActive) return;
  const int active = ActiveCount();
  if (value > stored && value > active) {
    ctx_.log.WriteLog("Increase active download");
    const int slot = LowestFreeSlot();
    if (slot < kMaxSlots) StartNextDownload(slot);
  } else if (value < stored && value < active) {
    ctx_.log.WriteLog("Decrease active download");
    int highest = -1;
    for (const auto& worker : WorkerList)
      if (worker->Active()) highest = std::max(highest, worker->SlotIndex);
    if (highest >= 0) closeSingleThread(highest);
  }
}

void DownloadQueue::closeSingleThread(int slot) {
  ctx_.log.WriteLog("Close download " + std::to_string(slot));
  for (DownloadWorker* worker : Workers()) {
    if (!worker->Active() || worker->SlotIndex != slot) continue;
    ctx_.log.WriteLog("Found active download of " + worker->Entry.Name + " to stop");
    ctx_.ui->AddReport(
        FormatRs(rsstopdownload, "%s", {worker->Entry.Name}, "Stop download of " + worker->Entry.Name, &ctx_.log));
    // The shown size is read before Stop, and UserStopped is set before it.
    worker->UserStopped = true;
    const std::string size = worker->ShownSize();
    worker->Stop();
    // The stopped entry is appended to the end of the queue; CancelDownloads rotates such entries
    // back to the head.
    ListDownload.push_back({worker->Entry, size});
  }
  if (slot >= 0 && slot < kMaxSlots) Buttons.stop[static_cast<size_t>(slot)] = false;
  // When downloads are not running, START is enabled only if entries wait, and CLEAR is turned off
  // when none do.
  if (!DownloadsActive) {
    const bool rows = !ListDownload.empty();
    Buttons.startDL = Buttons.runDL = rows;
    Buttons.startCaption = rsdlstart.Text();
    if (!rows) Buttons.clearDL = false;
  }
  Changed();
}

int DownloadQueue::CancelDownloads() {
  if (!Running()) return 0;
  ctx_.log.WriteLog("Cancel downloads");
  // Nothing starts in a freed slot any more.
  DownloadsActive = false;
  shared_.OrderedStart = false;
  std::vector<DownloadWorker*> running;
  for (DownloadWorker* worker : Workers())
    if (worker->Active()) running.push_back(worker);
  // Sorting by slot makes closeSingleThread append the entries in slot order.
  std::sort(running.begin(), running.end(),
            [](const DownloadWorker* a, const DownloadWorker* b) { return a->SlotIndex < b->SlotIndex; });
  std::vector<std::pair<int, SlotRow>> rows;
  for (DownloadWorker* worker : running) {
    const int slot = worker->SlotIndex;
    // Each row is copied before closeSingleThread, so that what was fetched can be shown again
    // afterwards.
    if (slot >= 0 && slot < kMaxSlots) rows.emplace_back(slot, Slots[static_cast<size_t>(slot)]);
    closeSingleThread(slot);
  }
  // closeSingleThread puts each entry at the end of the queue: they go back to its head,
  // where they were, as PAUSE puts them.
  const auto stopped = static_cast<std::ptrdiff_t>(std::min(running.size(), ListDownload.size()));
  std::rotate(ListDownload.begin(), ListDownload.end() - stopped, ListDownload.end());
  Buttons.clearDL = !ListDownload.empty();
  // The slot rows keep what was fetched, and say that it was cancelled.
  for (auto& [slot, row] : rows) {
    row.speed.clear();
    row.time = rscancelled.Text();
    Slots[static_cast<size_t>(slot)] = row;
  }
  const std::string text = rsdownloadscancelled.Text();
  ctx_.ui->AddReport(text);
  ctx_.ui->SetStatusLabel(text);
  ctx_.ui->SetStatus(kPanelActivity, rscancelled.Text());
  Changed();
  return static_cast<int>(running.size());
}

// Starts at most one worker, and only while fewer than NumDL are active; with an empty queue that
// slot's Stop button is turned off instead.
void DownloadQueue::StartNextDownload(int slot) {
  if (ActiveCount() < NumDL) {
    ctx_.log.WriteLog("Start update download function");
    if (!ListDownload.empty()) {
      const fs::path iso_dir = ImageFolder();
      const int wait = static_cast<int>(ctx_.settings.ReadInt("Download", "wait_new", 20));
      QueueRow row = ListDownload.front();
      ctx_.log.WriteLog("Add download of " + row.entry.Name);
      ListDownload.erase(ListDownload.begin());
      startThDownload(row.entry, slot, iso_dir, wait);
      if (slot >= 0 && slot < kMaxSlots) Buttons.stop[static_cast<size_t>(slot)] = true;
    } else {
      ctx_.log.WriteLog("No download on wait list");
      if (slot >= 0 && slot < kMaxSlots) Buttons.stop[static_cast<size_t>(slot)] = false;
    }
  }
  Changed();
}

// Runs through Sync when a worker ends. Its row is always cleared; only when no worker is active
// any more are the workers retired, DownloadsActive cleared and START enabled if entries wait.
void DownloadQueue::WorkerEnded(int slot, const Software&) {
  if (slot >= 0 && slot < kMaxSlots) Slots[static_cast<size_t>(slot)] = SlotRow{};
  ctx_.log.WriteLog("Check if there are active downloads");
  if (ActiveCount() > 0) {
    std::string names;
    for (const auto& worker : WorkerList)
      if (worker->Active()) names += " " + worker->Entry.Name;
    ctx_.log.WriteLog("Download in execution again:" + names);
  } else {
    ctx_.ui->SetStatus(kPanelState, rsdlready.Text());
    ctx_.ui->SetStatusLabel("");
    ctx_.log.WriteLog("All download terminate");
    Buttons.stop.fill(false);
    Buttons.startCaption = rsdlstart.Text();
    if (!ListDownload.empty()) {
      Buttons.startDL = Buttons.runDL = true;
    } else {
      Buttons.startDL = Buttons.runDL = false;
      Buttons.clearDL = false;
    }
    for (auto& worker : WorkerList) retired_.push_back(std::move(worker));
    WorkerList.clear();
    DownloadsActive = false;
  }
  Changed();
}

// Does nothing for an out-of-range row or when the user declines. The total is lowered but never
// below 0, and the buttons reset only when the queue empties while nothing runs.
void DownloadQueue::RemoveRow(int row, bool by_icon) {
  if (row < 0 || row >= static_cast<int>(ListDownload.size())) return;
  const Software entry = ListDownload[static_cast<size_t>(row)].entry;
  const std::string& name = entry.Name;
  if (!ctx_.ui->Question(FormatRs(rsremovecaption, "%s", {name}, "Remove " + name),
                         FormatRs(rsremovedlq, "%s", {name}, "Remove " + name + " from download list?", &ctx_.log)))
    return;
  if (by_icon) {
    const std::string removed = FormatRs(rsremoveddl, "%s", {name}, "Removed " + name + " from download list");
    ctx_.ui->AddReport(removed);
    ctx_.ui->SetStatusLabel(removed);
  }
  ctx_.log.WriteLog(name + " removed from download list");
  RemoveFromList(ctx_, DList(), entry);
  ListDownload.erase(ListDownload.begin() + row);
  DownloadsTotal = std::max(0, DownloadsTotal - 1);
  if (ListDownload.empty() && !DownloadsActive) {
    Buttons.runDL = Buttons.startDL = Buttons.clearDL = false;
    Buttons.startCaption = rsdlstart.Text();
  }
  Changed();
}

}  // namespace velmo
