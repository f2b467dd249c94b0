// Execute: the build thread's steps around BuildMedia, and the bootable step.

#include <algorithm>

#include "app/archive.h"
#include "app/ascii_text.h"
#include "app/context.h"
#include "app/format.h"
#include "builder/build_media.h"
#include "builder/build_strings.h"
#include "builder/copy_file.h"
#include "builder/copy_progress.h"
#include "builder/create_th.h"
#include "builder/image_copy.h"
#include "builder/inventory.h"
#include "builder/iso_image.h"
#include "builder/menu_rule_commands.h"
#include "builder/menu_setup.h"
#include "builder/rule_interpreter.h"
#include "builder/target_volume.h"
#include "menus/efi_menu.h"
#include "menus/extra_ini.h"
#include "menus/extra_menu.h"
#include "menus/syslinux_menu.h"
#include "platform/files.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

// Copies each image of UsefulList that exists as a regular file into _useful-softwares under the
// build base. Absent images are skipped without a message; present ones are logged and copied with
// progress.
void CopyUsefulSoftware(CreateTh& th) {
  AppContext& ctx = th.ctx;
  fs::path dest = th.Base() / "_useful-softwares";
  std::error_code ec;
  fs::create_directories(dest, ec);
  ctx.log.WriteLog("Extracting list useful software");
  for (const Software& entry : th.UsefulList) {
    // `ec` keeps a stat error from throwing; such an entry counts as absent.
    if (!fs::is_regular_file(entry.ImagePath(), ec)) continue;
    ctx.log.WriteLog("Found useful software: " + entry.IsoFile);
    th.NotifyReport(
        FormatRs(rscopyuseful, "%s", {entry.Name}, " ...Copying software engineers " + entry.Name, &ctx.log));
    CopyWithProgress(th, entry.ImagePath(), dest / entry.IsoFile);
  }
  ctx.log.WriteLog("Extracted list useful software");
}

// Copies the files and folders listed in the extra INI into Extra under the build base. Each file
// keeps only its name, so two listed files with the same name go to one target path.
void CopyPersonalFiles(CreateTh& th) {
  AppContext& ctx = th.ctx;
  fs::path dest = th.Base() / "Extra";
  std::error_code ec;
  fs::create_directories(dest, ec);
  ExtraIni ini(ExtraIniPath(ctx));
  for (const auto& file : ini.List(kPersonalFilesKey)) {
    if (!fs::is_regular_file(file, ec)) continue;
    std::string name = fs::path(file).filename().string();
    th.NotifyStatus(" " + FormatRs(rscopyextra, "%s", {name}, " ...Copying extra file " + name, &ctx.log));
    CopyWithProgress(th, file, dest / name);
  }
  // Only folders that exist are passed to CopyExtraFolder.
  for (const auto& folder : ini.List(kPersonalFoldersKey))
    if (fs::is_directory(folder, ec)) CopyExtraFolder(th, folder);
}

// Menus are written into BuildTemp for an ISO and into Base for a USB build. The callbacks hold a
// plain pointer to `th`, so the MenuBuild must not be used after `th` is gone.
MenuBuild MakeMenuBuild(CreateTh& th, const BuildSetup& setup) {
  MenuBuild build =
      MenuBuildFor(th.ctx, setup, th.BuildMode, th.IsIsoBuild() ? th.BuildTemp : th.Base(), th.TargetRoot);
  build.main_list = &th.MainList;
  CreateTh* thread = &th;
  build.on_status = [thread](const std::string& text) { thread->NotifyStatus(text); };
  build.on_panel = [thread](int panel, const std::string& text) { thread->NotifyPanel(panel, text); };
  return build;
}

// Step 9: everything of the temporary folder onto the stick.
void FinalCopy(CreateTh& th, TargetVolume& volume) {
  // For each file, bar 1 restarts at 0 and takes the file size as its maximum (the old maximum
  // stays when the size is 0). Bar 2 counts files, and the downloads panel shows the files left:
  // after file 3 of 10 it reads "- 7".
  AppContext& ctx = th.ctx;
  th.NotifyPanel(kPanelActivity, " ..." + rscopyjob.Text());
  ctx.log.WriteLog("Start copy files from " + th.BuildTemp.string() + " in " + volume.Name());
  CopyObserver observer;
  CreateTh* t = &th;
  observer.on_file = [t, &ctx](int index, int count, const std::string& rel, std::int64_t size) {
    std::string name = fs::path(rel).filename().string();
    t->NotifyStatus(FormatRs(rscopyingfile, "%d %d %s", {std::to_string(index), std::to_string(count), name},
                             " ...[ " + std::to_string(index) + "/" + std::to_string(count) + " ] Copying file " + name,
                             &ctx.log));
    t->NotifyBar1Position(0);
    if (size > 0) t->NotifyBar1Max(size);
  };
  observer.on_bytes = [t](std::int64_t done) { t->NotifyBar1Position(done); };
  observer.on_file_done = [t](int index, int count) {
    t->NotifyBar2Position(index);
    t->NotifyPanel(kPanelDownloads, "- " + std::to_string(count - index));
  };
  // A bar of files rather than bytes for this step.
  th.NotifyBar2Position(0);
  // At least 1, so an empty tree still gives the bar a scale. The tree is listed with the same
  // "ldlinux" argument that CopyTreeIn receives.
  th.NotifyBar2Max(std::max<std::int64_t>(1, static_cast<std::int64_t>(ListTree(th.BuildTemp, "ldlinux").size())));
  // A failed copy is logged as critical and the build goes on; the bootable step later decides the
  // result.
  if (!volume.CopyTreeIn(th.BuildTemp, "ldlinux", observer))
    ctx.log.WriteCriticalLog("Copy to " + volume.Name() + " failed: " + volume.error());
  ctx.log.WriteLog("Ending copying files");
}

void WriteDiskInfo(CreateTh& th) {
  th.ctx.log.WriteLog("Create folder .disk");
  // For an ISO the file goes into the temporary tree that becomes the image; for a USB build it
  // goes straight onto the target root.
  fs::path base = th.IsIsoBuild() ? th.BuildTemp : th.TargetRoot;
  WriteFileAtomically(base / ".disk" / "info", "VELMO\r\n");
  th.ctx.log.WriteLog("Folder .disk created");
}

void ResetBars(CreateTh& th) {
  th.NotifyBar1Position(0);
  th.NotifyBar1Max(100);
  // Bar 2 counts thousands of bytes; up to 1000 bytes in total it uses a scale of 100. Example:
  // 5000000 bytes in total and 2000000 done give maximum 5000 and position 2000.
  th.NotifyBar2Max(th.TotalBytes < 1001 ? 100 : th.TotalBytes / 1000);
  th.NotifyBar2Position(th.DoneBytes / 1000);
}

}  // namespace

// Prefers mbr.bin in the tools folder, extracting mbr\mbr.bin from the tools archive the first
// time. Next comes the system syslinux copy; the path is empty when neither exists.
fs::path SyslinuxMbr(AppContext& ctx) {
  fs::path extracted = ctx.tools() / "mbr.bin";
  std::error_code ec;
  if (!fs::exists(extracted, ec)) ExtractFromToolsArchive(ctx, "mbr\\mbr.bin", ctx.tools());
  if (fs::exists(extracted, ec)) return extracted;
  fs::path system = "/usr/lib/syslinux/mbr/mbr.bin";
  return fs::exists(system, ec) ? system : fs::path();
}

// Labels the volume, installs syslinux with SyslinuxMbr as boot code, and reports the outcome. A
// failed label is logged only for image volumes and does not stop the step.
bool MakeUsbBootable(CreateTh& th, TargetVolume& volume) {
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
    // The installer's error is shown and logged only when it gave one; the not-bootable line
    // always follows.
    if (!result.error.empty()) {
      th.NotifyReport(result.error);
      ctx.log.WriteLog(result.error);
    }
    th.NotifyReport(rsusbnotbootable.Text());
    ctx.log.WriteLog("USB not bootable");
  }
  return bootable;
}

// The whole build on the build thread: rule commands, BuildMedia, extra copies, inventory, menus,
// final copy, .disk/info and commit. Then come the ISO image or the bootable step, the status and
// the notifications. OnTimerStart is matched by an OnTimerStop both on the abort path and at the
// normal end.
void Execute(CreateTh& th, const BuildSetup& setup) {
  AppContext& ctx = th.ctx;
  // Registered into the shared RuleCommands registry on every run, before BuildMedia runs.
  RegisterIsoRuleCommands(RuleCommands());
  RegisterMenuRuleCommands(RuleCommands());
  // Cleared first, so the flag from an earlier aborted run does not carry over.
  th.AbortedFat32 = false;
  th.Raise(th.notify.OnTimerStart);
  if (th.IsIsoBuild()) {
    ctx.log.WriteLog("Create ISO in " + th.IsoFile.string());
  } else {
    ctx.log.WriteLog("Create USB: " + th.TargetDrive + " " + th.TargetModel + " serial: " + th.TargetSerial +
                     " filesystem: " + th.TargetFileSystem +
                     " space: " + FormatSize(static_cast<std::int64_t>(th.TargetFree)) + " of " +
                     FormatSize(static_cast<std::int64_t>(th.TargetSize)));
  }
  ctx.log.WriteLog("Softwares loading:");
  for (const auto& entry : th.MainList) ctx.log.WriteLog(entry.Name);
  for (const auto& entry : th.UsefulList) ctx.log.WriteLog(entry.Name);

  // A false BuildMedia ends the run as a FAT32 abort: bars reset, the timer stops and OnFat32Abort
  // is raised instead of a done notification. Succeeded and StatusText are left untouched.
  if (!BuildMedia(th, setup)) {
    th.AbortedFat32 = true;
    ResetBars(th);
    th.Raise(th.notify.OnTimerStop);
    th.Raise(th.notify.OnFat32Abort);
    return;
  }
  if (!th.UsefulList.empty()) CopyUsefulSoftware(th);
  CopyPersonalFiles(th);

  const SoftwareList no_templates;
  // Derivate templates come from the setup when given, and from an empty list otherwise.
  if (th.IsUsbBuild()) UpdateInventory(th, th.TargetRoot, setup.derivates ? *setup.derivates : no_templates);
  MenuBuild menus = MakeMenuBuild(th, setup);
  BuildSyslinuxMenu(menus);
  // No EFI menu for NTFS targets; the file-system name is upper-cased first, so "ntfs" matches
  // too.
  if (th.EfiEnabled && UpperAscii(th.TargetFileSystem) != "NTFS") BuildEfiMenu(menus);
  // Only USB builds that do not write directly to the target fill BuildTemp, and only they need
  // this copy.
  if (th.IsUsbBuild() && !th.Direct && setup.volume) FinalCopy(th, *setup.volume);
  WriteDiskInfo(th);
  // A failed commit is logged as critical and does not change the result.
  if (th.IsUsbBuild() && setup.volume && !setup.volume->Commit())
    ctx.log.WriteCriticalLog("Inventory not written to " + setup.volume->Name() + ": " + setup.volume->error());

  // For USB, Succeeded is false when there is no volume, and MakeUsbBootable is then not run.
  if (th.IsIsoBuild())
    th.Succeeded = WriteIsoImage(th);
  else
    th.Succeeded = setup.volume && MakeUsbBootable(th, *setup.volume);

  ResetBars(th);
  th.NotifyStatus(rsready.Text());
  th.NotifyPanel(kPanelState, "");
  th.NotifyPanel(kPanelDownloads, "");
  if (th.Succeeded) {
    th.StatusText = rsbuildfinish.Text();
    ctx.log.WriteLog("Creation VELMO ended!");
  } else if (th.IsIsoBuild()) {
    th.StatusText = rsisonotcreated.Text();
    ctx.log.WriteLog("Creation ISO VELMO ended with error");
  } else {
    th.StatusText = rsusbnotbootableend.Text();
    ctx.log.WriteLog("Creation USB VELMO ended with error");
  }
  // OnStatus is raised after StatusText is set, and exactly one of OnIsoDone or OnUsbDone ends the
  // run.
  th.Raise(th.notify.OnStatus);
  th.Raise(th.notify.OnTimerStop);
  th.Raise(th.IsIsoBuild() ? th.notify.OnIsoDone : th.notify.OnUsbDone);
}

}  // namespace velmo
