// Execute: the build thread's steps around BuildMedia, and the bootable step.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "app/archive.h"
#include "app/ascii_text.h"
#include "app/context.h"
#include "app/format.h"
#include "builder/build_job.h"
#include "builder/build_meter.h"
#include "builder/build_strings.h"
#include "builder/copy_progress.h"
#include "builder/iso/iso_image.h"
#include "builder/list_tree.h"
#include "builder/media/build_media.h"
#include "builder/media/menu_setup.h"
#include "builder/persistence/persistence.h"
#include "builder/rules/image_copy.h"
#include "builder/rules/menu_rule_commands.h"
#include "builder/rules/rule_interpreter.h"
#include "builder/stick/inventory.h"
#include "builder/stick/stick_journal.h"
#include "builder/stick/target_volume.h"
#include "builder/windows/windows_images.h"
#include "menus/efi_menu.h"
#include "menus/extra_ini.h"
#include "menus/extra_menu.h"
#include "menus/secure_boot_menu.h"
#include "menus/syslinux_menu.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/scratch_folder.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

// Copies each useful program; one that does not arrive fails as an entry of its own.
void CopyUsefulSoftware(BuildJob& th) {
  AppContext& ctx = th.ctx;
  fs::path dest = th.Base() / "_useful-softwares";
  std::error_code ec;
  fs::create_directories(dest, ec);
  ctx.log.WriteLog("Extracting list useful software");
  for (const Software& entry : th.lists.Useful) {
    th.entry.Failures.clear();
    th.BeginEntry(entry.Name, ImageFileSize(entry));
    if (!fs::is_regular_file(entry.ImagePath(), ec)) {
      th.FailEntry("the file " + entry.ImagePath() + " is not there");
    } else {
      ctx.log.WriteLog("Found useful software: " + entry.IsoFile);
      th.NotifyReport(
          FormatRs(rscopyuseful, "%s", {entry.Name}, " ...Copying software engineers " + entry.Name, &ctx.log));
      if (!PlaceWithProgress(th, entry.ImagePath(), dest / entry.IsoFile)) fs::remove(dest / entry.IsoFile, ec);
    }
    th.EndShare();
    EntryOutcome outcome{entry.ID, entry.Name, th.entry.Failures.empty() ? EntryResult::Installed : EntryResult::Failed,
                         th.entry.Failures};
    th.outcome.Entries.push_back(std::move(outcome));
    th.entry.Failures.clear();
  }
  ctx.log.WriteLog("Extracted list useful software");
}

// The Extra personal files and folders; one that does not arrive is reported as a
// failed entry named after it.
void CopyPersonalFiles(BuildJob& th) {
  AppContext& ctx = th.ctx;
  fs::path dest = th.Base() / "Extra";
  std::error_code ec;
  fs::create_directories(dest, ec);
  ExtraIni ini(ExtraIniPath(ctx));
  auto outcome = [&th](const std::string& name) {
    if (th.entry.Failures.empty()) return;
    th.outcome.Entries.push_back(EntryOutcome{name, name, EntryResult::Failed, th.entry.Failures});
    th.entry.Failures.clear();
  };
  th.entry.Failures.clear();
  // One share of the build's bytes for all of them, as planned.
  th.BeginShare(PersonalFilesSize(ExtraIniPath(ctx)));
  for (const auto& file : ini.List(kPersonalFilesKey)) {
    if (!fs::is_regular_file(file, ec)) continue;
    std::string name = fs::path(file).filename().string();
    th.NotifyStatus(" " + FormatRs(rscopyextra, "%s", {name}, " ...Copying extra file " + name, &ctx.log));
    if (!PlaceWithProgress(th, file, dest / name)) fs::remove(dest / name, ec);
    outcome(name);
  }
  for (const auto& folder : ini.List(kPersonalFoldersKey)) {
    if (fs::is_directory(folder, ec)) CopyExtraFolder(th, folder);
    outcome(fs::path(folder).filename().string());
  }
  th.EndShare();
}

MenuBuild MakeMenuBuild(BuildJob& th, const BuildSetup& setup) {
  MenuBuild build =
      MenuBuildFor(th.ctx, setup, th.options.Mode, th.IsIsoBuild() ? th.options.Temp : th.Base(), th.target.Root);
  build.main_list = &th.lists.Main;
  BuildJob* thread = &th;
  build.on_status = [thread](const std::string& text) { thread->NotifyStatus(text); };
  build.on_panel = [thread](int panel, const std::string& text) { thread->NotifyPanel(panel, text); };
  return build;
}

// Everything of the temporary folder onto the stick, once every entry is in it. False
// when a file did not arrive (a full stick): the build then fails and the stick is rolled
// back.
bool FinalCopy(BuildJob& th, TargetVolume& volume) {
  AppContext& ctx = th.ctx;
  th.NotifyPanel(kPanelActivity, " ..." + rscopyjob.Text());
  ctx.log.WriteLog("Start copy files from " + th.options.Temp.string() + " in " + volume.Name());
  CopyObserver observer;
  BuildJob* t = &th;
  // Bar 2 follows the bytes of the copy: the files before this one and this one's blocks.
  auto copied = std::make_shared<std::pair<std::int64_t, std::int64_t>>(0, 0);  // before it, its size
  observer.on_file = [t, &ctx, copied](int index, int count, const std::string& rel, std::int64_t size) {
    copied->second = std::max<std::int64_t>(size, 0);
    std::string name = fs::path(rel).filename().string();
    t->NotifyStatus(FormatRs(rscopyingfile, "%d %d %s", {std::to_string(index), std::to_string(count), name},
                             " ...[ " + std::to_string(index) + "/" + std::to_string(count) + " ] Copying file " + name,
                             &ctx.log));
    t->NotifyBar1Position(0);
    if (size > 0) t->NotifyBar1Max(size);
  };
  observer.on_bytes = [t, copied](std::int64_t done) {
    t->NotifyBar1Position(done);
    t->ShareWritten(copied->first + std::min(done, copied->second) - t->progress.ImageDone);
  };
  observer.on_file_done = [t, copied](int index, int count) {
    copied->first += copied->second;
    t->ShareWritten(copied->first - t->progress.ImageDone);
    t->NotifyPanel(kPanelDownloads, "- " + std::to_string(count - index));
  };
  // The inventory goes onto the stick whole at the commit, never with the bulk.
  std::error_code ec;
  for (const char* file : kInventoryFiles) fs::remove(th.options.Temp / file, ec);
  // A file placed in the build and gone since would be left out without a word.
  if (auto missing = th.Placed.Missing(th.options.Temp); !missing.empty()) {
    th.FailBuild("the file behind " + missing.front() + " is gone since it was placed in the build");
    return false;
  }
  // The last write: what the temporary folder holds, measured now, is the rest of the
  // build's bytes.
  const std::int64_t staged = TreeBytes(th.options.Temp, "ldlinux");
  th.progress.TotalBytes = th.progress.DoneBytes + staged;
  th.BeginShare(staged);
  bool ok = volume.CopyTreeIn(th.options.Temp, "ldlinux", observer);
  if (ok) th.EndShareWritten(copied->first);
  if (!ok) th.FailBuild("the files could not be copied to " + volume.Name() + ": " + volume.error());
  ctx.log.WriteLog("Ending copying files");
  return ok;
}

// The files of `folder` with their size and time, to see what a step wrote.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Stamps(const fs::path& folder) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> stamps;
  std::error_code ec;
  for (const auto& rel : ListTree(folder)) {
    fs::path file = folder / rel;
    stamps[rel] = {fs::file_size(file, ec), fs::last_write_time(file, ec)};
  }
  return stamps;
}

// The inventory files a USB build works on: a local copy of the stick's (an image's
// scratch root holds them already). A damaged software.xml is replaced by its copy;
// when both are damaged nothing may be written to the stick.
bool StageInventory(BuildJob& th, TargetVolume& volume, const fs::path& scratch) {
  if (volume.IsImage()) {
    th.options.InventoryRoot = volume.Root();
  } else {
    th.options.InventoryRoot = scratch / "inventory";
    std::error_code ec;
    fs::create_directories(th.options.InventoryRoot / "VELMO", ec);
    for (const char* file : kInventoryFiles)
      if (volume.Type(file) == EntryType::File && !volume.GetFile(file, th.options.InventoryRoot / file)) {
        th.FailBuild("cannot read " + std::string(file) + " from " + volume.Name());
        return false;
      }
  }
  InventoryCheck check = RepairInventory(th.options.InventoryRoot);
  if (check == InventoryCheck::Damaged) {
    th.FailBuild(rsinventorylost.Text());
    return false;
  }
  if (check == InventoryCheck::CopyUsed)
    th.NotifyReport(
        FormatRs(rsinventorydamaged, "%s %s", {"VELMO/software.xml", "VELMO/software.xml.back"},
                 "The inventory VELMO/software.xml cannot be read; its copy VELMO/software.xml.back is used "
                 "instead",
                 &th.ctx.log));
  return true;
}

// The inventory onto the stick, reference counts first, software.xml (the commit
// point) after them.
bool CommitInventory(BuildJob& th, TargetVolume& volume) {
  if (volume.IsImage()) {
    if (volume.Commit()) return true;
  } else {
    bool ok = true;
    for (const char* file : kInventoryFiles) {
      std::error_code ec;
      if (fs::is_regular_file(th.options.InventoryRoot / file, ec))
        ok = ok && volume.PutFileWhole(th.options.InventoryRoot / file, file);
    }
    if (ok) return true;
  }
  th.FailBuild("the inventory could not be written to " + volume.Name() + ": " + volume.error());
  return false;
}

// Writes the menus of a USB build after the commit. Through the temporary folder, they
// are written there and only the files they changed go onto the stick.
bool WriteUsbMenus(BuildJob& th, const BuildSetup& setup, TargetVolume& volume, const fs::path& scratch) {
  MenuBuild menus = MakeMenuBuild(th, setup);
  if (volume.IsImage())
    menus.on_target = [&volume](const std::string& file) { return volume.Type(file) == EntryType::File; };
  bool efi = th.options.EfiEnabled && UpperAscii(th.target.FileSystem) != "NTFS";
  auto write = [&] {
    BuildSyslinuxMenu(menus);
    if (!efi) return;
    BuildEfiMenu(menus);
    if (th.options.SecureBoot) GuardSecureBootMenus(th.ctx, menus.output);
  };
  if (th.options.Direct) {
    write();
    return true;
  }
  auto before = Stamps(th.options.Temp);
  write();
  fs::path changed = scratch / "menus";
  std::error_code ec;
  fs::remove_all(changed, ec);
  fs::create_directories(changed, ec);
  for (const auto& [rel, stamp] : Stamps(th.options.Temp)) {
    auto old = before.find(rel);
    if (old != before.end() && old->second == stamp) continue;
    fs::create_directories((changed / rel).parent_path(), ec);
    fs::copy_file(th.options.Temp / rel, changed / rel, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  if (volume.CopyTreeIn(changed, "", {})) return true;
  th.FailBuild("the menus could not be written to " + volume.Name() + ": " + volume.error());
  return false;
}

void WriteDiskInfo(BuildJob& th) {
  th.ctx.log.WriteLog("Create folder .disk");
  fs::path base = th.IsIsoBuild() ? th.options.Temp : th.target.Root;
  WriteFileAtomically(base / ".disk" / "info", "VELMO\r\n");
  th.ctx.log.WriteLog("Folder .disk created");
}

void ResetBars(BuildJob& th) {
  th.NotifyBar1Position(0);
  th.NotifyBar1Max(100);
  // A medium that is done has all its bytes: where the plan counted more than was
  // written (an entry already on the stick), the total is what was written.
  if (th.outcome.MediumDone) {
    th.EndShare();
    th.progress.TotalBytes = std::max<std::int64_t>(1, th.progress.DoneBytes);
    th.progress.DoneBytes = th.progress.TotalBytes;
  }
  th.NotifyBuildBytes();
}

}  // namespace

fs::path SyslinuxMbr(AppContext& ctx) {
  fs::path extracted = ctx.tools() / "mbr.bin";
  std::error_code ec;
  if (!fs::exists(extracted, ec)) ExtractFromToolsArchive(ctx, "mbr\\mbr.bin", ctx.tools());
  if (fs::exists(extracted, ec)) return extracted;
  fs::path system = "/usr/lib/syslinux/mbr/mbr.bin";
  return fs::exists(system, ec) ? system : fs::path();
}

bool MakeUsbBootable(BuildJob& th, TargetVolume& volume) {
  AppContext& ctx = th.ctx;
  std::string step = " ..." + rsmakingbootable.Text() + " -->";
  th.NotifyPanel(kPanelActivity, step);
  th.NotifyReport(step);
  ctx.log.WriteLog("Change label in " + volume.Name());
  if (!volume.SetLabel(ctx, "VELMO") && volume.IsImage()) ctx.log.WriteLog("Label not changed: " + volume.error());
  ctx.log.WriteLog("Label changed; fix syslinux");
  BootResult result = volume.InstallSyslinux(ctx, "VELMO", SyslinuxMbr(ctx));
  for (const auto& line : result.log) ctx.log.WriteLog(line);
  ctx.log.WriteLog("Syslinux fixed");
  // The answer rests on the loader file alone, as a person would check it.
  bool bootable = result.ok && volume.Type("VELMO/ldlinux.sys") == EntryType::File;
  if (bootable) {
    th.NotifyPanel(kPanelActivity, rsusbbootable.Text());
    th.NotifyReport(" ..." + rstheusbbootable.Text());
    ctx.log.WriteLog("USB bootable");
  } else {
    if (!result.error.empty()) {
      th.NotifyReport(result.error);
      ctx.log.WriteLog(result.error);
    }
    th.NotifyReport(rsusbnotbootable.Text());
    ctx.log.WriteLog("USB not bootable");
  }
  return bootable;
}

namespace {

// The lines that close a build that did not go all well: the report, the log. A
// cancelled build says so instead of "Built with errors", with the entries it leaves out.
void ReportFailures(BuildJob& th) {
  AppContext& ctx = th.ctx;
  const bool cancelled = th.outcome.EndedCancelled;
  th.NotifyReport("");
  th.NotifyReport(cancelled ? rscancelled.Text() : rsbuiltwitherrors.Text());
  ctx.log.WriteLog(cancelled ? "Cancelled" : "Built with errors");
  std::vector<std::string> lines = th.FailureLines();
  // "Build failed: Cancelled" would only repeat the line above.
  if (cancelled && !th.outcome.Failure.empty() && !lines.empty()) lines.erase(lines.begin());
  for (const auto& line : lines) {
    th.NotifyReport(line);
    ctx.log.WriteLog(line);
  }
}

// A build that failed as a whole leaves none of its entries anywhere (the ISO is not
// written, the stick is put back): an entry that went into the build is not installed,
// for the build's reason.
void TakeBackInstalledEntries(BuildJob& th) {
  for (auto& outcome : th.outcome.Entries)
    if (outcome.result == EntryResult::Installed) {
      outcome.result = EntryResult::Failed;
      outcome.reasons = {th.outcome.Failure};
    }
}

// Puts the stick back as the journal says (a failed or stopped build); false when it was
// taken forward instead (the build had passed its commit point).
bool RecoverAfterFailure(BuildJob& th, const BuildSetup& setup, TargetVolume& volume, const fs::path& scratch) {
  Recovery recovery = RecoverStick(volume, scratch, [&] { return WriteUsbMenus(th, setup, volume, scratch); });
  if (recovery.kind == RecoveryKind::Nothing) return true;
  th.NotifyReport(recovery.message);
  if (recovery.kind == RecoveryKind::Failed)
    th.ctx.log.WriteCriticalLog(recovery.message);
  else
    th.ctx.log.WriteLog(recovery.message);
  return recovery.kind != RecoveryKind::RolledForward;
}

}  // namespace

void Execute(BuildJob& th, const BuildSetup& setup) {
  AppContext& ctx = th.ctx;
  RegisterIsoRuleCommands(RuleCommands());
  RegisterMenuRuleCommands(RuleCommands());
  RegisterPersistenceRuleCommands(RuleCommands());
  RegisterWindowsRuleCommands(RuleCommands());
  th.outcome.AbortedFat32 = false;
  th.outcome.MediumDone = false;
  th.outcome.EndedCancelled = false;
  th.progress.Finishing = false;
  // Every tool the build runs stops on Cancel, until the build is past its commit point
  // or is putting the stick back.
  CancelScope cancel_scope(&th.CancelRequested);
  auto stop_if_cancelled = [&th] {
    if (th.Cancelled()) th.FailBuild(rscancelled.Text());
  };
  th.Raise(th.notify.OnTimerStart);
  if (th.IsIsoBuild()) {
    ctx.log.WriteLog("Create ISO in " + th.options.IsoFile.string());
  } else {
    ctx.log.WriteLog("Create USB: " + th.target.Drive + " " + th.target.Model + " serial: " + th.target.Serial +
                     " filesystem: " + th.target.FileSystem +
                     " space: " + FormatSize(static_cast<std::int64_t>(th.target.Free)) + " of " +
                     FormatSize(static_cast<std::int64_t>(th.target.Size)));
  }
  ctx.log.WriteLog("Softwares loading:");
  for (const auto& entry : th.lists.Main) ctx.log.WriteLog(entry.Name);
  for (const auto& entry : th.lists.Useful) ctx.log.WriteLog(entry.Name);

  ScratchFolder scratch("build");
  // The temporary folder is emptied by every build and, unless the build writes the
  // stick directly, only copied from: what is written there needs no flush.
  std::optional<UnflushedFolder> staging;
  if (th.IsIsoBuild() || !th.options.Direct) staging.emplace(th.options.Temp);
  TargetVolume* volume = th.IsUsbBuild() ? setup.volume : nullptr;
  if (!scratch.ok()) th.FailBuild("no scratch folder can be made in the system's temporary folder");
  if (th.IsUsbBuild() && th.outcome.Failure.empty()) {
    std::string error;
    if (!volume)
      th.FailBuild(rsnoremovable.Text());
    else if (StageInventory(th, *volume, scratch.path()) && !BeginJournal(*volume, scratch.path(), error))
      th.FailBuild(error);
  }
  // The journal is on the stick from here: every way out below either commits the build
  // or rolls the stick back.
  const bool journaled = volume && th.outcome.Failure.empty();

  if (th.outcome.Failure.empty() && !BuildMedia(th, setup)) {
    th.outcome.AbortedFat32 = true;
    cancel_scope.Release();
    if (journaled) RecoverAfterFailure(th, setup, *volume, scratch.path());
    th.progress.Finishing = true;
    ResetBars(th);
    th.Raise(th.notify.OnTimerStop);
    th.Raise(th.notify.OnFat32Abort);
    return;
  }
  stop_if_cancelled();
  if (th.outcome.Failure.empty()) {
    if (!th.lists.Useful.empty()) CopyUsefulSoftware(th);
    CopyPersonalFiles(th);
  }
  stop_if_cancelled();

  const SoftwareList no_templates;
  bool entries_kept = false;  // a stick taken forward after a failure past its commit
  if (th.IsIsoBuild()) {
    if (th.outcome.Failure.empty()) {
      MenuBuild menus = MakeMenuBuild(th, setup);
      BuildSyslinuxMenu(menus);
      if (th.options.EfiEnabled && UpperAscii(th.target.FileSystem) != "NTFS") BuildEfiMenu(menus);
      WriteDiskInfo(th);
      th.outcome.MediumDone = WriteIsoImage(th);
      // An image already in place is kept: a Cancel that came too late changes nothing.
      if (!th.outcome.MediumDone) stop_if_cancelled();
    }
  } else if (journaled) {
    if (th.outcome.Failure.empty())
      UpdateInventory(th, th.options.InventoryRoot, setup.derivates ? *setup.derivates : no_templates);
    stop_if_cancelled();
    if (th.outcome.Failure.empty() && !th.options.Direct) FinalCopy(th, *volume);
    stop_if_cancelled();
    if (th.outcome.Failure.empty()) {
      // From the commit on, the build completes: a Cancel no longer stops its tools.
      cancel_scope.Release();
      WriteDiskInfo(th);
      std::vector<std::string> added;
      for (const auto& outcome : th.outcome.Entries)
        if (outcome.result == EntryResult::Installed) added.push_back(outcome.id);
      std::string error;
      if (!MarkJournalCommit(*volume, scratch.path(), added, error)) th.FailBuild(error);
    }
    if (th.outcome.Failure.empty() && CommitInventory(th, *volume) &&
        WriteUsbMenus(th, setup, *volume, scratch.path())) {
      th.outcome.MediumDone = MakeUsbBootable(th, *volume);
      if (!EndJournal(*volume)) th.FailBuild("the journal could not be removed from " + volume->Name());
    }
    if (!th.outcome.Failure.empty()) {
      cancel_scope.Release();
      entries_kept = !RecoverAfterFailure(th, setup, *volume, scratch.path());
    }
  }
  cancel_scope.Release();
  th.outcome.MediumDone = th.outcome.MediumDone && th.outcome.Failure.empty();
  th.outcome.Succeeded = th.outcome.MediumDone && th.AllEntriesDone();
  th.outcome.EndedCancelled = th.Cancelled() && !th.outcome.MediumDone;
  if (!th.outcome.Failure.empty() && !entries_kept) TakeBackInstalledEntries(th);

  th.progress.Finishing = true;
  ResetBars(th);
  th.NotifyStatus(rsready.Text());
  th.NotifyPanel(kPanelState, "");
  th.NotifyPanel(kPanelDownloads, "");
  if (!th.AllEntriesDone()) ReportFailures(th);
  if (th.outcome.Succeeded) {
    th.progress.StatusText = rsbuildfinish.Text();
    ctx.log.WriteLog("Creation VELMO ended!");
  } else if (th.outcome.MediumDone) {
    th.progress.StatusText = " " + rsbuiltwitherrors.Text();
    ctx.log.WriteLog("Creation VELMO ended with errors");
  } else if (th.outcome.EndedCancelled) {
    if (th.AllEntriesDone()) th.NotifyReport(rscancelled.Text());
    th.progress.StatusText = rscancelled.Text();
    ctx.log.WriteLog("Creation VELMO cancelled");
  } else if (th.IsIsoBuild()) {
    th.progress.StatusText = rsisonotcreated.Text();
    ctx.log.WriteLog("Creation ISO VELMO ended with error");
  } else {
    th.progress.StatusText = rsusbnotbootableend.Text();
    ctx.log.WriteLog("Creation USB VELMO ended with error");
  }
  th.Raise(th.notify.OnStatus);
  th.Raise(th.notify.OnTimerStop);
  th.Raise(th.IsIsoBuild() ? th.notify.OnIsoDone : th.notify.OnUsbDone);
}

}  // namespace velmo
