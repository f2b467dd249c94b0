// The list files of the queue (d_list.xml and saved download lists), reordering, the
// list menu items, "Test link" and "Delete old images".

#include <fstream>

#include "app/context.h"
#include "app/format.h"
#include "app/tool_table.h"
#include "catalogue/state_document.h"
#include "catalogue/state_files.h"
#include "downloads/download_queue.h"
#include "downloads/download_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// A size that cannot be read, because the file is missing or not accessible, comes back as 0
// instead of an error.
std::int64_t FileSizeOr0(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

// Reads the whole list through ReadCharger and compares IDs exactly; true at the first match,
// false for a missing or empty list.
bool QueueFileContains(AppContext& ctx, const fs::path& file, const std::string& id) {
  for (const ChargerItem& item : ReadCharger(ctx, file))
    if (item.ID == id) return true;
  return false;
}

// Passes the entry and its byte size to AddToCharger unchanged; callers pass 0 when no size is
// known.
bool AppendToList(AppContext& ctx, const fs::path& file, const Software& entry, std::int64_t size) {
  return AddToCharger(ctx, file, entry, size);
}

// Removes every top-level element whose first attribute equals the entry's ID, so duplicates go
// too. A missing file counts as success, and the file is only saved when something was removed;
// the result is then the save's result.
bool RemoveFromList(AppContext& ctx, const fs::path& file, const Software& entry) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return true;
  pugi::xml_document doc;
  pugi::xml_node root = LoadStateDocument(ctx, file, doc);
  bool changed = false;
  for (pugi::xml_node element = root.first_child(); element;) {
    // The next sibling is taken before removing, because the removed node can no longer lead to
    // its neighbour.
    pugi::xml_node next = element.next_sibling();
    if (element.type() == pugi::node_element && entry.ID == FirstAttributeText(element)) {
      root.remove_child(element);
      changed = true;
    }
    element = next;
  }
  return !changed || SaveStateDocument(ctx, file, doc);
}

// cfg/older names one file per line; each is deleted, then the list itself. Failed removals are
// ignored through ec. The text returned, and shown in the activity panel, only says whether a list
// existed.
std::string DeleteOldImages(AppContext& ctx) {
  const fs::path older = ctx.cfg() / "older";
  std::error_code ec;
  std::string text;
  if (fs::exists(older, ec)) {
    std::ifstream in(older);
    for (std::string line; std::getline(in, line);) {
      // Drops a trailing carriage return so that lines written with CRLF endings still name the
      // real path.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      ctx.log.WriteLog("Deleting file " + line);
      fs::remove(line, ec);
    }
    in.close();
    fs::remove(older, ec);
    text = rsdeloldimage.Text();
  } else {
    text = rsnooldimage.Text();
  }
  ctx.ui->SetStatus(kPanelActivity, text);
  return text;
}

// Moves the row to the front of the queue: with rows A,B,C, row 2 gives C,A,B. Row 0 or an
// out-of-range row leaves the queue unchanged.
void DownloadQueue::MoveUp(int row) {
  if (row <= 0 || row >= static_cast<int>(ListDownload.size())) return;
  QueueRow moved = ListDownload[static_cast<size_t>(row)];
  ListDownload.erase(ListDownload.begin() + row);
  ListDownload.insert(ListDownload.begin(), moved);
  Changed();
}

// Moves the row to the end: with A,B,C, row 0 gives B,C,A. The last row or an out-of-range row is
// left alone.
void DownloadQueue::MoveDown(int row) {
  if (row < 0 || row + 1 >= static_cast<int>(ListDownload.size())) return;
  QueueRow moved = ListDownload[static_cast<size_t>(row)];
  ListDownload.erase(ListDownload.begin() + row);
  ListDownload.push_back(moved);
  Changed();
}

// Appends every row even after a failed one, because the append is evaluated before `&& ok`; the
// result is false if any append failed. A row with no size text is stored with size 0.
bool DownloadQueue::SaveQueueFile(const fs::path& file) {
  bool ok = true;
  for (const QueueRow& row : ListDownload)
    ok = AppendToList(ctx_, file, row.entry, row.SizeText.empty() ? 0 : ParseSize(row.SizeText)) && ok;
  return ok;
}

void DownloadQueue::LoadQueueFile(const fs::path& file) {
  // The rows read count as added, so that done/total stays meaningful after a restart.
  DownloadsTotal = std::max(0, DownloadsTotal - static_cast<int>(ListDownload.size()));
  ListDownload.clear();
  const fs::path dlist = DList();
  // `own` is true when the file being read is d_list.xml itself, compared as absolute normalised
  // paths so "./d_list.xml" matches. Rows from any other file are copied into d_list.xml as they
  // are accepted.
  const bool own = fs::absolute(file).lexically_normal() == fs::absolute(dlist).lexically_normal();
  for (const ChargerItem& item : ReadCharger(ctx_, file)) {
    Software* entry = nullptr;
    const std::string& qix = item.QIX_XML;
    // Only items from these five catalogue files are looked up. Any other name, or an ID no longer
    // in the catalogue, drops the item without a message.
    if (qix == "QIX_AVR.xml" || qix == "QIX_UTI.xml" || qix == "QIX_LNX.xml" || qix == "QIX_WIN.xml" ||
        qix == "QIX_EXT.xml")
      entry = lists_.Find(item.ID, qix);
    if (!entry) continue;
    Software queued = *entry;
    queued.Persistence = item.Persistence;
    queued.Overwrite = item.Overwrite;
    // An image already on disk with exactly the recorded size looks complete. If the user answers
    // no, the row is removed from d_list.xml and not queued.
    if (!queued.IsoFile.empty() && fs::exists(queued.ImagePath()) && FileSizeOr0(queued.ImagePath()) == item.size) {
      if (!ctx_.ui->Question(rsdownloadcaption.Text() + " - " + queued.Name, rssamesize.Text())) {
        RemoveFromList(ctx_, dlist, queued);
        continue;
      }
    }
    ListDownload.push_back({queued, FormatSize(item.size)});
    ++DownloadsTotal;
    if (!own) AppendToList(ctx_, dlist, queued, item.size);
  }
  Changed();
}

void DownloadQueue::LoadList(const fs::path& file) {
  std::error_code ec;
  // Deleting the queue file first lets LoadQueueFile rebuild it from the rows it accepts.
  fs::remove(DList(), ec);
  ctx_.log.WriteLog("Load download list from " + file.string());
  LoadQueueFile(file);
  if (!ListDownload.empty()) {
    ctx_.log.WriteLog("List download loaded");
    // The clear, start and run buttons are enabled only when at least one row was loaded.
    Buttons.clearDL = Buttons.startDL = Buttons.runDL = true;
  }
  Changed();
}

void DownloadQueue::ChooseAndSaveList() {
  if (ListDownload.empty()) return;
  const std::string folder = ctx_.settings.ReadString("File", "ListFolder", ctx_.program_folder.string());
  auto chosen = ctx_.ui->ChooseFile(
      rssavedllist.Text(), (fs::path(folder) / ("download_list_" + Log::FileDate(Log::Clock::now()) + ".xml")).string(),
      "eXtensible Markup Language|*.xml");
  if (!chosen) return;
  // The chosen file's folder is remembered for the next save or load dialog.
  ctx_.settings.WriteString("File", "ListFolder", fs::path(*chosen).parent_path().string());
  ctx_.log.WriteLog("Save download list in " + *chosen);
  SaveQueueFile(*chosen);
}

void DownloadQueue::ChooseAndLoadList() {
  const std::string folder = ctx_.settings.ReadString("File", "ListFolder", ctx_.program_folder.string());
  auto chosen = ctx_.ui->ChooseFile(
      rsloaddllist.Text(), (fs::path(folder) / ("download_list_" + Log::FileDate(Log::Clock::now()) + ".xml")).string(),
      "eXtensible Markup Language|*.xml");
  if (!chosen) return;
  ctx_.settings.WriteString("File", "ListFolder", fs::path(*chosen).parent_path().string());
  LoadList(*chosen);
}

void DownloadQueue::ChooseDownloadFolder() {
  auto chosen = ctx_.ui->ChooseFolder(FormatRs(rschoosefolder, "%s", {"ISO"}, "Choose ISO Folder", &ctx_.log),
                                      ImageFolder().string());
  if (!chosen) return;
  // Only the setting is written here; no files are moved.
  ctx_.settings.WriteString("Settings", "ISO_directory", *chosen);
  ctx_.log.WriteLog("ISO Folder choosed");
}

void DownloadQueue::testLinkDown(const Software& entry) {
  if (!EnsureWget(ctx_)) return;
  Reap();
  // The job runs on its own thread. Every callback goes through Sync before touching the UI, and
  // the job is kept in checks_ so it outlives this call.
  auto check = std::make_unique<LinkCheckJob>(ctx_, entry, false);
  check->OnStatusPanel = [this](const std::string& text) { Sync([&] { ctx_.ui->SetStatus(kPanelActivity, text); }); };
  check->OnMessage = [this](const std::string& text) {
    Sync([&] { ctx_.ui->Message(MessageKind::Information, kProgramTitle, text); });
  };
  // The raw job pointer stays usable while the job is held in checks_, so Failure can be read when
  // the result is reported.
  check->OnLinkChecked = [this, job = check.get()](std::int64_t size, const Software& checked, bool) {
    Sync([&] { LinkTestResult(size, checked, job->Failure); });
  };
  check->Start();
  checks_.push_back(std::move(check));
}

void DownloadQueue::LinkTestResult(std::int64_t size, const Software& entry, const std::string& failure) {
  ctx_.ui->SetStatus(kPanelActivity, rswaitmoment.Text());
  const std::string& name = entry.Name;
  // LinkIsOnline treats 0 and sizes of at least 1 048 576 bytes as on-line. A size of 500 000
  // takes this branch and adds the failure reason when there is one. An empty formatted text
  // leaves the report and the label untouched.
  if (!LinkIsOnline(size)) {
    const std::string text = FormatRs(rsfileoffline, "%s", {name}, "", &ctx_.log);
    if (!text.empty()) {
      ctx_.ui->AddReport(text);
      ctx_.ui->SetStatusLabel(text);
    }
    if (!failure.empty()) ctx_.ui->AddReport(failure);
    ctx_.ui->SetStatus(kPanelActivity, "");
  } else {
    const std::string text = FormatRs(rsfileonline, "%s", {name}, "", &ctx_.log);
    if (!text.empty()) {
      ctx_.ui->AddReport(text);
      ctx_.ui->SetStatusLabel(text);
    }
  }
  ctx_.log.WriteLog("Verify is ended: " + name + " size is " + std::to_string(size));
}

}  // namespace velmo
