#include "downloads/download_worker.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

#include "app/archive.h"
#include "app/context.h"
#include "app/file_in_use.h"
#include "app/format.h"
#include "app/net_proxy.h"
#include "downloads/download_strings.h"
#include "downloads/wget_command.h"
#include "downloads/wget_output.h"
#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Converts each byte through unsigned char, so bytes above 127 reach std::tolower as valid values;
// used for the case-insensitive extension and hash comparisons.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Case-insensitive, so "X.ISO" counts as a disk image, while IsArchiveName compares exactly and
// "X.ZIP" is not an archive.
bool IsDiskImageName(const std::string& name) {
  std::string ext = Lower(fs::path(name).extension().string());
  return ext == ".iso" || ext == ".img";
}

// Appends to the whole name: "a.iso" becomes "a.iso.temp", whose extension() is then ".temp".
fs::path TempOf(const fs::path& file) { return fs::path(file.string() + ".temp"); }

}  // namespace

// Looks only at the last extension, so "x.tar.gz" counts as an archive through ".gz".
bool IsArchiveName(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  return ext == ".zip" || ext == ".rar" || ext == ".tar" || ext == ".gz" || ext == ".br2" || ext == ".bz2";
}

fs::path WithoutExtensions(const fs::path& path) {
  fs::path out = path;
  while (out.filename().string().find('.') != std::string::npos && !out.stem().empty()) out.replace_extension();
  return out;
}

// Reads the file in 1 MiB chunks, so an image of any size is hashed without being held in memory.
// An unreadable file gives an empty string, which never equals a non-empty catalogue value.
std::string FileSha256(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
  std::vector<char> buffer(1 << 20);
  // The last read hits end-of-file with a partial chunk; gcount still reports those bytes, so they
  // are hashed before the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) EVP_DigestUpdate(md, buffer.data(), static_cast<size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(md, digest, &length);
  EVP_MD_CTX_free(md);
  // Each byte becomes two digits, high nibble first, so a 32-byte SHA-256 gives 64 lower-case
  // characters.
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

DownloadWorker::DownloadWorker(AppContext& ctx, QueueShared& shared, Software entry, int slot, fs::path iso_dir,
                               int wait_tenths)
    : SlotIndex(slot),
      WaitTenths(wait_tenths),
      Entry(std::move(entry)),
      IsoDir(std::move(iso_dir)),
      ctx_(ctx),
      shared_(shared) {}

DownloadWorker::~DownloadWorker() {
  if (thread_.joinable()) thread_.join();
}

// The thread captures this; the destructor joins it, so the worker outlives its thread.
void DownloadWorker::Start() {
  thread_ = std::thread([this] { Run(); });
}

std::string DownloadWorker::ShownSize() const {
  std::lock_guard lock(texts_mutex_);
  return texts_.size;
}

// Polls flag_ every 20 ms, so a Stop is noticed within about 20 ms. For example, 50 ms sleeps 20,
// 20, then 10.
bool DownloadWorker::Sleep(int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (!flag_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, ms - waited)));
  }
  return flag_;
}

void DownloadWorker::Report(const std::string& text) {
  if (OnReportLine) OnReportLine(text);
  if (OnStatusPanel) OnStatusPanel(text);
}

// Without force, at most one refresh passes per refresh_ms; the first call always passes because
// refreshed_ starts false. The texts are copied under the lock and published after it is released,
// so OnSlotProgress runs without holding texts_mutex_.
void DownloadWorker::Refresh(bool force) {
  const auto now = Clock::now();
  if (!flag_) return;
  if (!force && refreshed_ && now - last_refresh_ < std::chrono::milliseconds(refresh_ms)) return;
  refreshed_ = true;
  last_refresh_ = now;
  SlotRowTexts row;
  {
    std::lock_guard lock(texts_mutex_);
    row = texts_;
  }
  if (OnSlotProgress) OnSlotProgress(SlotIndex, row);
  // Only the slot whose turn it is wins the exchange, and it moves the turn on by one. With
  // InitialBatch 3: slot 0 sets 1, slot 1 sets 2, slot 2 sets 3 and ends the ordered start,
  // because 3 >= 3. Later refreshes of the same slot fail the exchange.
  int expected = SlotIndex;
  if (shared_.OrderedStart && shared_.NextStartSlot.compare_exchange_strong(expected, SlotIndex + 1)) {
    if (SlotIndex + 1 >= shared_.InitialBatch) shared_.OrderedStart = false;
  }
  // Re-enables the buttons that Attempt disabled; the slot's own stop button is named with its
  // 1-based number.
  if (OnButtonState) {
    OnButtonState("start", true);
    OnButtonState("stop", true);
    OnButtonState("stop" + std::to_string(SlotIndex + 1), true);
  }
}

void DownloadWorker::Run() {
  Outcome outcome;
  do {
    outcome = Attempt();
  } while (outcome == Outcome::Restart);
  // Set before StopRoutine runs, so that routine does not raise cancel_ for a run that already
  // reached its end.
  done_ = true;
  // A download not stopped by the user counts as done.
  if (outcome != Outcome::Stopped && !UserStopped) ++shared_.DownloadsDone;
  // The pause before the slot is given to the next entry.
  if (outcome != Outcome::Stopped && !UserStopped) Sleep(WaitTenths * 100);
  // Cleared before OnStartNext, so the slot already reads as inactive when the queue fills it
  // again.
  flag_ = false;
  if (!UserStopped && outcome != Outcome::Stopped && OnStartNext) OnStartNext(SlotIndex);
  if (!UserStopped) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Runs here even when Stop has already called it; ended_ keeps OnSlotFinished to one call.
  StopRoutine();
  finished_ = true;
}

// May run on another thread while Run is still active. UserStopped is set first, so Run's end
// steps neither count the download nor start the next entry.
void DownloadWorker::Stop() {
  UserStopped = true;
  StopRoutine();
}

// Logs the size of the partial ".temp" file, or 0 when it does not exist. cancel_ is the flag
// handed to RunProcess through options.cancel.
void DownloadWorker::StopRoutine() {
  std::error_code ec;
  const fs::path file = TempOf(IsoDir / FileNameFromLink(Entry.LinkDownload));
  const auto size = fs::file_size(file, ec);
  ctx_.log.WriteLog("Terminate download of " + Entry.Name + " ID: " + std::to_string(SlotIndex) + " --> " +
                    (ec ? std::string("0") : std::to_string(size)));
  if (!done_ && flag_ && wget_running_) {
    ctx_.log.WriteLog("Close process of " + Entry.LinkDownload);
    cancel_ = true;
  }
  // Raising cancel_ even before wget has started means a launch that is still pending also sees
  // the stop.
  if (!done_ && flag_) cancel_ = true;  // also before wget has started
  if (OnButtonState) OnButtonState("stop" + std::to_string(SlotIndex + 1), false);
  flag_ = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // exchange returns the previous value, so only the first caller reaches OnSlotFinished.
  if (!ended_.exchange(true) && OnSlotFinished) OnSlotFinished(SlotIndex, Entry);
}

DownloadWorker::Outcome DownloadWorker::Attempt() {
  // The first batch starts in slot order: a slot waits until the one before it has shown
  // its first progress (Refresh hands the turn on).
  while (shared_.OrderedStart && shared_.NextStartSlot != SlotIndex)
    if (!Sleep(100)) return Outcome::Stopped;
  // Checked again because the wait loop is skipped entirely when no ordered start is active.
  if (!flag_) return Outcome::Stopped;
  const std::string& name = Entry.Name;
  const std::string& link = Entry.LinkDownload;
  ctx_.log.WriteLog("Configure download " + std::to_string(SlotIndex) + " of " + name + " from " + link + " in " +
                    IsoDir.string());
  if (OnButtonState) {
    OnButtonState("start", false);
    OnButtonState("stop", false);
  }
  WgetProgress progress;
  {
    std::lock_guard lock(texts_mutex_);
    // Only the name is shown until wget's first progress line fills in the other fields.
    texts_ = SlotRowTexts{name, "", "", "", ""};
  }
  const std::string start_text =
      FormatRs(rsstartdownloadof, "%s", {name}, "Start download of " + name + "...", &ctx_.log);
  const std::string file = FileNameFromLink(link);
  std::error_code ec;
  // Errors are ignored here; a folder that cannot be made shows up later as a wget failure or a
  // missing ".temp" file.
  fs::create_directories(IsoDir, ec);
  const fs::path temp = TempOf(IsoDir / file);

  // Without wget the entry fails and is dropped from the list, and no restart is offered.
  auto wget = EnsureTool(ctx_, "wget.exe");
  if (!wget) {
    Report(FormatRs(rsdlerror, "%s", {file}, "Download of " + file + " terminate with error!", &ctx_.log));
    if (OnDropFromList) OnDropFromList(Entry);
    return Outcome::Failed;
  }
  // wget writes into the ".temp" file, so an older image with the final name stays untouched
  // throughout the transfer.
  WgetRun run = DownloadCommand(ctx_, *wget, temp, link);
  if (OnReportLine) {
    OnReportLine(start_text);
    OnReportLine((IsoDir / file).string());
  }
  ctx_.log.WriteLog("Start download of " + name + " in " + temp.string() + "...");

  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.env = run.env;
  options.cancel = &cancel_;
  // Marks the process as running, so StopRoutine logs that it closes it.
  options.on_start = [&](pid_t) {
    wget_running_ = true;
    ctx_.log.WriteLog("Download from " + link + " run");
  };
  std::string wget_output;
  options.on_line = [&](const std::string& line) {
    // The lines other than the progress dots (which begin with blanks) tell what went
    // wrong when wget fails.
    if ((line.empty() || line[0] != ' ') && wget_output.size() < 64 * 1024) wget_output += line + "\n";
    if (ParseWgetLine(line, progress)) {
      std::lock_guard lock(texts_mutex_);
      texts_.size = progress.SizeText;
      texts_.percent = progress.PercentText;
      texts_.speed = progress.SpeedText;
      texts_.time = progress.TimeLeftText;
    }
  };
  // Each block of output asks only for a throttled refresh, so the row updates at most once per
  // refresh_ms.
  options.on_block = [&](const std::string&) { Refresh(false); };
  // Blocks until wget ends or cancel_ is raised.
  ProcessResult result = RunProcess(run.argv, options);
  wget_running_ = false;
  // A download too quick for a refresh still lets the next slot of the first batch go.
  if (flag_) Refresh(true);

  // Stopped by the user: the row and the list are left to the stop routine.
  if (!flag_ || UserStopped) return Outcome::Stopped;

  // wget has ended: the row shows it finished (100 %, no speed, no time left); its exit
  // code then tells a finished download from a failed one.
  {
    std::lock_guard lock(texts_mutex_);
    texts_.speed = "0";
    texts_.percent = "100";
    texts_.time = "0:00:00";
  }
  Refresh(true);
  // A process that never started counts as exit code -1 and is handled as a failure.
  const int code = result.started ? result.exit_code : -1;
  ctx_.log.WriteLog("Download of " + name + " ended with result " + std::to_string(code));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (code != 0) {
    ctx_.log.WriteLog("Download of " + file + " terminate with error!");
    if (OnDropFromList) OnDropFromList(Entry);
    // What the transfer met: the name, the address that refused, the TLS or HTTP failure.
    const ProxyChoice proxy = ChooseProxy(ctx_, link);
    const std::string cause =
        WgetFailure(code, wget_output, link, proxy.address.empty() ? "" : ProxyHostPort(proxy.address));
    ctx_.log.WriteLog("Download of " + file + " failed: " + cause);
    Report(cause);
    Report(FormatRs(rsdlerror, "%s", {file}, "Download of " + file + " terminate with error!", &ctx_.log));
    return Outcome::Failed;
  }
  // A zero exit with no ".temp" file still fails the entry.
  if (!fs::exists(temp, ec)) {
    ctx_.log.WriteLog("ISO " + file + " not downloaded");
    if (OnDropFromList) OnDropFromList(Entry);
    Report(FormatRs(rsnotdownloaded, "%s", {file}, file + " not downloaded", &ctx_.log));
    return Outcome::Failed;
  }
  return FinishDownload(file);
}

// Deletes the rejected file and asks whether to restart. A yes returns Restart, and Run calls
// Attempt again for a fresh transfer. With OnQuestion unbound, the entry is dropped.
DownloadWorker::Outcome DownloadWorker::Corrupted(const std::string& file, const fs::path& candidate,
                                                  const std::string& message) {
  ctx_.log.WriteLog("ISO " + file + " is corrupted");
  Report(message);
  std::error_code ec;
  fs::remove(candidate, ec);
  // The older file of that name was never moved: it is still in place.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string question =
      FormatRs(rsrestartdl, "%s", {file}, "File " + file + " corrupted. Restart the download?", &ctx_.log);
  if (OnQuestion && OnQuestion(FormatRs(rsfilecorrupted, "%s", {file}, "File " + file + " corrupted"), question))
    return Outcome::Restart;
  if (OnDropFromList) OnDropFromList(Entry);
  return Outcome::Corrupted;
}

DownloadWorker::Outcome DownloadWorker::FinishDownload(const std::string& file) {
  std::error_code ec;
  const fs::path temp = TempOf(IsoDir / file);
  ctx_.log.WriteLog(file + " downloaded correctly!");
  Report(FormatRs(rsdlcorrectly, "%s %s", {file, Entry.Name},
                  file + " of " + Entry.Name + " downloaded correctly! Adding file to software...", &ctx_.log));

  // The catalogue's SHA-256 is checked on the bytes wget fetched.
  if (!Entry.SHA256.empty()) {
    const std::string sum = FileSha256(temp);
    // Compared case-insensitively, so upper-case hex in the catalogue also matches.
    if (Lower(sum) != Lower(Entry.SHA256)) {
      ctx_.log.WriteLog("SHA-256 of " + file + " is " + sum + ", expected " + Entry.SHA256);
      if (OnReportLine)
        OnReportLine(FormatRs(rshashmismatch, "%s", {file},
                              "The SHA-256 of " + file + " does not match the catalogue: the file was refused"));
      return Corrupted(file, temp, FormatRs(rsfilecorrupted, "%s", {file}, "File " + file + " corrupted", &ctx_.log));
    }
  }

  std::string current = file;
  // Worked pass: "x.tar.gz" is extracted into folder "x"; its member "x.tar" contains "x" and is
  // an archive, so it is copied as "x.tar" and becomes current. The next pass then extracts
  // "x.tar". A member is kept when it is a disk image, when its name contains the folder name, or
  // when SourceFile contains "QIX_SOF".
  if (IsArchiveName(file)) {
    // An archive is not the image: it takes its own name and is unpacked.
    fs::rename(temp, IsoDir / file, ec);
    while (IsArchiveName(current)) {
      const fs::path archive = IsoDir / current;
      // A failed test stops the unpacking with current still naming the archive, which then skips
      // the image check and is attached as it is.
      if (!TestArchive(ctx_, archive)) {
        ctx_.log.WriteLog("Archive " + current + " is corrupted");
        break;
      }
      ctx_.log.WriteLog("Extracting archive " + archive.string());
      const fs::path extract = WithoutExtensions(archive);
      ExtractArchive(ctx_, archive, "e", "", extract, true);
      const fs::path folder = IsoDir / extract.filename();
      // When extraction produces no folder, unpacking stops with current unchanged.
      if (!fs::is_directory(folder, ec)) break;
      std::vector<fs::path> found;
      for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->is_regular_file(ec)) found.push_back(it->path());
      ctx_.log.WriteLog("Found " + std::to_string(found.size()) + " in " + folder.string());
      const std::string folder_name = folder.filename().string();
      bool copied = false;
      for (const fs::path& source : found) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string member = source.filename().string();
        if (!(IsDiskImageName(member) || member.find(folder_name) != std::string::npos ||
              Entry.SourceFile.find("QIX_SOF") != std::string::npos))
          continue;
        // A further archive takes its name at once; anything else waits for the checks.
        const fs::path target = IsArchiveName(member) ? IsoDir / member : TempOf(IsoDir / member);
        ctx_.log.WriteLog("Copy file " + source.string() + " to " + target.string());
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        if (ec) continue;
        while (IsFileInUse(ctx_, target)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // When several members match, the last one copied in iteration order becomes current.
        current = member;
        copied = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ctx_.log.WriteLog("Delete folder " + folder.string());
      fs::remove_all(folder, ec);
      ctx_.log.WriteLog("Iso " + current + " extracted");
      // A pass that copies nothing ends the loop, so current names a file that really exists.
      if (!copied) break;
    }
  }

  const fs::path final_path = IsoDir / current;
  // An archive result is already in place under its own name; any other result is still the
  // ".temp" file.
  const fs::path candidate = IsArchiveName(current) ? final_path : TempOf(final_path);
  if (IsDiskImageName(current) && fs::exists(candidate, ec)) {
    ctx_.log.WriteLog("check if " + final_path.string() + " is corrupted");
    // A disk image must pass the archive test and also be larger than 1000 bytes.
    const bool good = TestArchive(ctx_, candidate) && fs::file_size(candidate, ec) > 1000;
    if (!good)
      return Corrupted(current, candidate,
                       FormatRs(rsfilecorrupted, "%s", {current}, "File " + current + " corrupted", &ctx_.log));
    ctx_.log.WriteLog("ISO " + current + " is OK");
  }
  if (candidate != final_path) {
    if (fs::exists(final_path, ec)) {
      // The older file is moved aside, and its new path is appended as one line to "older" in the
      // config folder.
      const fs::path backup = ctx_.log.RenameOld(IsoDir, current);
      std::ofstream older(ctx_.cfg() / "older", std::ios::app | std::ios::binary);
      older << backup.string() << "\n";
    }
    fs::rename(candidate, final_path, ec);
    if (ec) {
      Report(FormatRs(rsnotdownloaded, "%s", {current}, current + " not downloaded", &ctx_.log));
      if (OnDropFromList) OnDropFromList(Entry);
      return Outcome::Failed;
    }
  }
  Software attached = Entry;
  std::string folder = IsoDir.string();
  // Ensures a trailing slash: "/isos" becomes "/isos/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  attached.IsoPath = folder;
  attached.IsoFile = current;
  attached.IsoVersion = Entry.Version;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string added =
      FormatRs(rsaddedto, "%s %s", {current, Entry.Name}, current + " added to " + Entry.Name + "!", &ctx_.log);
  ctx_.log.WriteLog(current + " added to " + Entry.Name);
  Report(added);
  // Entry is const, so the image is attached through a modified copy.
  if (OnAttachImage) OnAttachImage(attached);
  return Outcome::Done;
}

}  // namespace velmo
