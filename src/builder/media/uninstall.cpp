/*
 * Keeps VELMO/_uninstall as an INI whose Folders section counts how many installed images use each
 * path, with per-ID sections holding NomeFileISO. Builds raise the counts through RecordUninstall
 * and AddUninstallPath. StartUninstall asks, locks the volume, checks the inventory and gathers
 * the entry's paths into an UninstallJob. Execute removes the paths with one user left, lowers the
 * rest, saves the counts and drops the inventory record. A cancel stops the job only while
 * StickChanged is still false.
 */
#include "builder/media/uninstall.h"

#include "app/context.h"
#include "app/simple_ini.h"
#include "builder/build_job.h"
#include "builder/build_strings.h"
#include "builder/rule_text.h"
#include "builder/stick/inventory.h"
#include "builder/stick/target_volume.h"
#include "builder/windows/windows_images.h"
#include "platform/files.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

// Loads with a single key per name and without Unicode; SimpleIni returns negative codes for
// failure, so any value from zero up is success.
bool LoadIni(const fs::path& file, CSimpleIniA& ini) {
  ini.SetUnicode(false);
  ini.SetMultiKey(false);
  return ini.LoadFile(file.c_str()) >= 0;
}

// The INI is serialised to text first and written in one WriteFileAtomically call; a failed Save
// writes nothing.
bool SaveIni(const fs::path& file, const CSimpleIniA& ini) {
  std::string text;
  if (ini.Save(text) < 0) return false;
  return WriteFileAtomically(file, text);
}

std::string Fill(const ResourceString& rs, const std::string& expected, std::initializer_list<std::string> args,
                 const std::string& fallback, const Log& log) {
  return FormatRs(rs, expected, args, fallback, &log);
}

}  // namespace

void AddUninstallPath(BuildJob& th, const fs::path& root, const std::string& path, const std::string& id,
                      const std::string& file_name) {
  AppContext& ctx = th.ctx;
  ctx.log.WriteLog("Get ready _uninstall Start " + id);
  fs::path file = UninstallFile(root);
  CSimpleIniA ini;
  std::error_code ec;
  if (fs::exists(file, ec))
    LoadIni(file, ini);
  else
    fs::create_directories(root / "VELMO", ec);
  // A path seen for the first time reads 0 and is stored as 1; a path already shared by two images
  // goes from 2 to 3.
  long count = ini.GetLongValue("Folders", path.c_str(), 0);
  ini.SetLongValue("Folders", path.c_str(), count + 1);
  if (!file_name.empty()) ini.SetValue(id.c_str(), "NomeFileISO", file_name.c_str());
  if (!SaveIni(file, ini)) ctx.log.WriteCriticalLog("Cannot write " + file.string());
  // In a USB build through the temp folder the updated file is mirrored to Temp/VELMO/_uninstall,
  // replacing the earlier copy; copy errors are ignored.
  if (th.IsUsbBuild() && !th.options.Direct) {
    fs::create_directories(th.options.Temp / "VELMO", ec);
    fs::copy_file(file, th.options.Temp / "VELMO" / "_uninstall", fs::copy_options::overwrite_existing, ec);
  }
  ctx.log.WriteLog("Get ready _uninstall Stop " + id);
}

void RecordUninstall(BuildJob& th, const fs::path& root, const Software& entry) {
  th.ctx.log.WriteLog("Adding uninstall for " + entry.Name);
  for (const Rule& rule : entry.Rules) {
    if (rule.Name != "Uninstall") continue;
    std::string text = rule.Value;
    // For a derivate, DirEstrazione becomes the USB extraction folder and the ISO name is filled
    // in before slashes turn into backslashes; other entries only get the ISO name.
    if (entry.IsDerivate) {
      text = ReplaceAllNoCase(text, "DirEstrazione", UsbExtractionFolder(entry));
      text = ReplaceAllNoCase(text, "NomeFileIso", entry.IsoFile);
      text = ReplaceAll(text, "/", "\\");
    } else {
      text = ReplaceAllNoCase(text, "NomeFileIso", entry.IsoFile);
    }
    if (EqualsNoCase(entry.SourceFile, "QIX_EXT.xml")) text = ReplaceAllNoCase(text, "name_iso", entry.IsoFile);
    // A value with a space holds several paths, and each word is counted on its own: "a b" adds
    // one to a and one to b.
    if (text.find(' ') != std::string::npos) {
      for (const auto& item : SplitWords(text)) AddUninstallPath(th, root, item, entry.ID, entry.IsoFile);
    } else {
      AddUninstallPath(th, root, text, entry.ID, entry.IsoFile);
    }
  }
}

// Each notifier stores the job's shared state (StatusText or ProgressValue) before calling its
// callback, which reads it from the job; an unbound callback is skipped.
void UninstallJob::Status(const std::string& text) {
  StatusText = text;
  if (notify.OnStatus) notify.OnStatus(*this);
}

void UninstallJob::Bar(const UninstallNotification& n, std::int64_t value) {
  ProgressValue = value;
  if (n) n(*this);
}

void UninstallJob::Report(const std::string& text) {
  StatusText = text;
  if (notify.OnReport) notify.OnReport(*this);
}

bool UninstallJob::RemovePath(const std::string& path, const std::string& relative) {
  Log& log = ctx.log;
  // The entry type picks the branch. A folder is emptied file by file with bar 1 showing progress,
  // and a file is removed together with its .cfg companion. Anything else goes to the stick's
  // error log and still returns true.
  EntryType type = volume.Type(relative);
  if (type == EntryType::Folder) {
    log.WriteLog("found folder! " + path);
    log.WriteLog("file loaded...");
    log.WriteLog(Repeat('-', 41));
    auto files = volume.FilesUnder(relative);
    int count = static_cast<int>(files.size());
    Bar(notify.OnBar1Max, std::max(count, 1));
    for (int i = 0; i < count; ++i) {
      // Once the first file below sets StickChanged, StopsHere stays false, so only this first
      // check (or the one after the loop, for an empty folder) can end the job.
      if (StopsHere()) return false;
      const std::string& file = files[static_cast<size_t>(i)];
      std::string name = fs::path(file).filename().string();
      // Past this point a cancel completes the uninstall: whoever sees the status below
      // sees it too.
      StickChanged = true;
      Status(Fill(rsdeletingfile, "%s %d %d", {name, std::to_string(i + 1), std::to_string(count)},
                  " ...Deleting file " + name + " [ " + std::to_string(i + 1) + "/" + std::to_string(count) + " ]",
                  log));
      volume.RemoveFile(file);
      Bar(notify.OnBar1Position, i + 1);
    }
    if (StopsHere()) return false;
    StickChanged = true;
    volume.RemoveFolder(relative);
    log.WriteLog(RootText + "/" + relative + " deleted");
  } else if (type == EntryType::File) {
    if (StopsHere()) return false;
    log.WriteLog("found file " + path);
    StickChanged = true;
    volume.RemoveFile(relative);
    if (volume.Type(relative + ".cfg") == EntryType::File) volume.RemoveFile(relative + ".cfg");
  } else {
    log.WriteLog(RootText + "/" + relative + " not found!!!");
    Log::WriteErrorLog(volume.Root(), FormatRs(rsremovedirnotfound, "%s", {path},
                                               "Remove Directory: Folder " + path + " not found", &log));
  }
  return true;
}

// Reached only while StickChanged is false: it marks the job, reports Cancelled on both channels
// and raises OnDone without OnMenus.
void UninstallJob::EndCancelledUnchanged() {
  EndedCancelled = true;
  ctx.log.WriteLog("uninstall of " + Entry.Name + " cancelled before any file was removed");
  Report(rscancelled.Text());
  Status(rscancelled.Text());
  if (notify.OnDone) notify.OnDone(*this);
}

void UninstallJob::Execute() {
  Log& log = ctx.log;
  log.WriteLog("start uninstall " + Entry.Name);
  if (StopsHere()) return EndCancelledUnchanged();
  // The key built from the sector count text is shared by the Windows name restore and by the
  // later choice of a default image.
  const std::string key = QuillonKey(ctx, TargetSectors);
  // The standard Windows names go back to the image that owns them first: the paths of
  // an installer's uninstall name its own folders. Renamed folders are a change of the
  // stick: from here a cancel completes the uninstall.
  const bool windows = IsWindowsSetupEntry(Entry);
  if (windows) {
    StickChanged = true;
    RestoreWindowsNames(ctx, volume, key);
  }
  fs::path file = UninstallFile(volume.Root());
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    log.WriteLog("file _uninstall not found on USB");
  } else {
    // Bar 2 gets one step per path, whether that path is removed, counted down or missing from
    // Folders.
    Bar(notify.OnBar2Max, static_cast<std::int64_t>(Paths.size()));
    ForgetWindowsBootEntry(ctx, volume, Entry);
    CSimpleIniA ini;
    LoadIni(file, ini);
    // The ISO name stored at build time replaces NomeFileISO in each path, so the key matches the
    // one AddUninstallPath recorded.
    std::string iso_name = ini.GetValue(Entry.ID.c_str(), "NomeFileISO", "");
    int done = 0;
    for (std::string path : Paths) {
      if (StopsHere()) return EndCancelledUnchanged();
      path = ReplaceAllNoCase(path, "NomeFileISO", iso_name);
      log.WriteLog("check how many softwares uses " + path);
      // A path with no key in Folders was never recorded, and it is skipped without touching the
      // stick.
      const char* value = ini.GetValue("Folders", path.c_str(), nullptr);
      if (value) {
        long count = ini.GetLongValue("Folders", path.c_str(), 0);
        // A count of 1 or less means this image is the last user: its files go and its Folders key
        // and the entry's section are deleted. A count of 3 only drops to 2.
        if (count <= 1) {
          log.WriteLog("remove " + path);
          Status(Fill(rsremovingfolder, "%s", {path}, "Removing " + path + " folder", log));
          // A stick written elsewhere may name any path: only paths inside it are touched.
          auto relative = ConfinedRelative(path);
          if (relative) {
            if (!RemovePath(path, *relative)) return EndCancelledUnchanged();
          } else {
            log.WriteLog("Path refused (outside the stick): " + path);
            Log::WriteErrorLog(volume.Root(), "Remove Directory: path " + path + " refused: it leaves the stick");
          }
          Status(Fill(rsfolderremoved, "%s", {path}, "Folder " + path + " removed", log));
          ini.Delete("Folders", path.c_str());
          ini.Delete(Entry.ID.c_str(), nullptr);
        } else {
          log.WriteLog(path + " used by other software");
          Status(Fill(rsfolderused, "%s", {path}, "Folder " + path + " used by other software", log));
          ini.SetLongValue("Folders", path.c_str(), count - 1);
        }
      }
      Bar(notify.OnBar2Position, ++done);
    }
    if (StopsHere()) return EndCancelledUnchanged();
    // The counts are written once, with the inventory: a cancel before this point left
    // them as they were.
    SaveIni(file, ini);
  }
  // This is the last check before the inventory changes; if nothing has been removed yet, for
  // example when _uninstall is missing and the entry is not Windows, a cancel still leaves the
  // stick untouched.
  if (StopsHere()) return EndCancelledUnchanged();
  log.WriteLog("delete files complete!");
  // The stick keeps a default Windows image while it holds one.
  if (windows) SetNextDefaultWindows(ctx, volume, Entry, key);
  // The inventory record goes whatever happened to the folders, and then Commit writes the
  // changes; a failed Commit is logged and the job goes on to its final status.
  RemoveFromInventory(ctx, volume.Root(), Entry.ID);
  if (!volume.Commit()) log.WriteCriticalLog("Inventory not written to " + volume.Name() + ": " + volume.error());
  // A cancel that is still set here arrived after StickChanged, so the user is told the removal
  // was completed.
  if (CancelRequested) {
    log.WriteLog("cancel came after the first removal: the uninstall was completed");
    Report(FormatRs(rstoolatetocancel, "%s", {Entry.Name},
                    "Too late to cancel: " + Entry.Name + " had begun to be removed, so its removal was completed",
                    &log));
  }
  Status(Fill(rsuninstalled, "%s", {Entry.Name}, "Software " + Entry.Name + " uninstalled!", log));
  if (notify.OnMenus) notify.OnMenus(*this);
  if (notify.OnDone) notify.OnDone(*this);
}

// Returns nullptr after a message when the volume is missing or not a directory, the lock fails or
// the inventory is Damaged. It returns nullptr silently when the answer is No or no path was
// found.
std::unique_ptr<UninstallJob> StartUninstall(AppContext& ctx, const Software& entry, TargetVolume* volume) {
  std::string title = FormatRs(rsremovetitle, "%s", {entry.Name}, "Remove " + entry.Name, &ctx.log);
  std::string question =
      FormatRs(rsdeletefromusb, "%s", {entry.Name}, "Do you want to delete " + entry.Name + " from USB?", &ctx.log);
  if (!ctx.ui->Question(title, question)) return nullptr;
  ctx.log.WriteLog("Start uninstall " + entry.Name);
  ctx.ui->AddReport(Repeat('-', 99));
  std::string start = FormatRs(rsstartuninstall, "%s", {entry.Name}, "Start to uninstall " + entry.Name, &ctx.log);
  ctx.ui->AddReport(start);
  ctx.ui->SetStatus(kPanelActivity, start);
  std::error_code ec;
  if (!volume || !fs::is_directory(volume->Root(), ec)) {
    ctx.ui->Message(MessageKind::Information, "Info", rsnousb.Text());
    return nullptr;
  }
  if (!volume->LockForWriting()) {
    ctx.ui->Message(MessageKind::Error, kProgramTitle, volume->error());
    return nullptr;
  }
  if (RepairInventory(volume->Root()) == InventoryCheck::Damaged) {
    ctx.ui->Message(MessageKind::Error, kProgramTitle, rsinventorylost.Text());
    return nullptr;
  }
  std::vector<std::string> paths;
  for (const Rule& rule : entry.Rules) {
    if (rule.Name != "Uninstall") continue;
    ctx.log.WriteLog("Found rule \"Uninstall\"");
    std::string text = rule.Value;
    // NomeFileISO stays in the paths here, and Execute fills it from the name stored in
    // _uninstall. Every value is split into words.
    if (entry.IsDerivate) text = ReplaceAllNoCase(text, "DirEstrazione", UsbExtractionFolder(entry));
    text = ReplaceAllNoCase(text, "name_iso", entry.IsoFile);
    auto items = SplitWords(text);
    ctx.log.WriteLog(FormatText("Found %d folder to remove", {std::to_string(items.size())}));
    paths.insert(paths.end(), items.begin(), items.end());
  }
  if (paths.empty()) return nullptr;
  auto worker = std::make_unique<UninstallJob>(ctx, *volume);
  worker->Entry = entry;
  worker->RootText = volume->Name();
  worker->Paths = std::move(paths);
  worker->DriveText = volume->Name();
  worker->LabelText = volume->Facts().label;
  return worker;
}

// Every flag is cleared first, so entries removed since the last load lose theirs. A null root or
// a missing inventory returns 0 with all flags cleared. An ID found in two lists marks both, and
// the count returned covers IDs that matched nothing too.
int LoadInstalledMarks(AppContext& ctx, const fs::path* root, const std::vector<SoftwareList*>& lists) {
  ctx.log.WriteLog("Load Buttons uninstaller");
  for (SoftwareList* list : lists)
    for (Software& entry : *list) entry.Installed = false;
  ctx.log.WriteLog("Old Buttons have been reset");
  if (!root) return 0;
  std::error_code ec;
  if (!fs::exists(InventoryFile(*root), ec)) {
    ctx.log.WriteLog((*root / "VELMO" / "software.xml").string() + " not found");
    return 0;
  }
  auto ids = ReadInstalledIds(*root);
  ctx.log.WriteLog(FormatText("Found %d software", {std::to_string(ids.size())}));
  for (const auto& id : ids)
    for (SoftwareList* list : lists)
      for (Software& entry : *list)
        if (entry.ID == id) entry.Installed = true;
  return static_cast<int>(ids.size());
}

}  // namespace velmo
