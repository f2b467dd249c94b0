// BuildMedia: the temporary folder, the boot files of VELMO_1 and the per-entry install
// loop.

#include "builder/media/build_media.h"

#include <algorithm>
#include <set>

#include "app/archive.h"
#include "app/context.h"
#include "app/format.h"
#include "builder/build_job.h"
#include "builder/build_meter.h"
#include "builder/build_strings.h"
#include "builder/extract.h"
#include "builder/list_tree.h"
#include "builder/media/entry_snapshot.h"
#include "builder/media/uninstall.h"
#include "builder/rule_text.h"
#include "builder/rules/image_copy.h"
#include "builder/rules/rule_order.h"
#include "builder/stick/inventory.h"
#include "builder/stick/target_volume.h"
#include "builder/windows/windows_images.h"
#include "catalogue/user_entries.h"
#include "menus/extra_menu.h"
#include "menus/uefi_loader.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

std::int64_t FileSize(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

bool HasContent(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) && fs::directory_iterator(folder, ec) != fs::directory_iterator();
}

void EmptyFolder(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code rm;
    fs::remove_all(it->path(), rm);
  }
}

// The build starts in an empty temporary folder holding VELMO/: leftovers that will not go
// only warn, a VELMO/ that cannot be made fails the build.
void PrepareTempFolder(BuildJob& th) {
  AppContext& ctx = th.ctx;
  const fs::path& folder = th.options.Temp;
  std::error_code ec;
  if (fs::exists(folder, ec)) {
    th.NotifyPanel(kPanelActivity, rsremovingtemp.Text());
    ctx.log.WriteLog("Removing temp files: " + folder.string());
    EmptyFolder(folder);
    ctx.log.WriteLog(folder.string() + " removed");
    // The forced removal of the Windows program is a recursive removal here.
    if (HasContent(folder)) {
      ctx.log.WriteLog("Running force delete TempFolder " + folder.string());
      fs::remove_all(folder, ec);
      fs::create_directories(folder, ec);
    }
    if (HasContent(folder)) {
      ctx.ui->Message(MessageKind::Warning, rsattention.Text(),
                      rserrorecancellacartella.Text() + "\r\n" + folder.string());
      ctx.log.WriteLog("Error removing " + folder.string());
    }
  } else {
    fs::create_directories(folder, ec);
  }
  fs::create_directories(folder / "VELMO", ec);
  if (!fs::is_directory(folder / "VELMO", ec))
    th.FailBuild("the temporary folder " + folder.string() + " cannot be made");
  ctx.log.WriteLog("Create temp " + folder.string());
}

// One extraction from VELMO_1, preceded by its report line.
void ExtractBootFiles(BuildJob& th, const std::string& patterns, const std::string& mode, const std::string& words,
                      const std::string& subfolder) {
  th.NotifyReport(FormatRs(rsextractingfrom, "%s %s", {patterns, words},
                           " ...Extracting from " + patterns + " --> " + words, &th.ctx.log));
  Extract(th, ToolsArchiveForExtraction(th.ctx).string(), mode, patterns, subfolder);
}

// The boot files from VELMO_1: the UEFI files the settings choose (unless UEFI is off or the
// target is NTFS), else the GRUB4DOS ones, then isolinux and the VELMO menu files.
void ExtractLoaders(BuildJob& th) {
  AppContext& ctx = th.ctx;
  const std::string fs_upper = UpperAscii(th.target.FileSystem);
  if (th.options.EfiEnabled && fs_upper != "NTFS") {
    std::string loader = ctx.settings.Exists() ? ctx.settings.ReadString("Settings", "UEFI") : std::string();
    UefiBootPlan plan = PlanUefiBootFiles(loader, th.options.Direct, th.options.SecureBoot);
    for (const auto& pattern : plan.extract_patterns) ExtractBootFiles(th, pattern, "x", "UEFI files", "");
    // A stick meant for Secure Boot without its signed chain would be refused by the
    // firmware: say so rather than let the build look complete.
    for (const std::string& file : ApplyUefiBootPlan(ctx, th.Base(), plan))
      if (th.options.SecureBoot && file.rfind("secureboot", 0) == 0)
        th.NotifyReport(FormatRs(
            rssecurebootmissing, "%s", {file},
            "Secure Boot: " + file + " not found in the tools archive; the stick will not boot with Secure Boot on",
            &ctx.log));
  } else {
    // GRUB4DOS has no counterpart here: the archive does not hold these files, so the
    // extraction brings nothing and the stick boots through syslinux alone.
    ExtractBootFiles(th, "boot\\grub044 boot\\grub\\grub.exe boot\\grub\\menu.lst boot\\grub\\grldr", "x", "GRUB Files",
                     "");
  }
  ExtractBootFiles(th, "ISO\\isolinux\\copyng_VELMO ISO\\isolinux\\memdisk ISO\\isolinux\\*.*", "e", "isolinux files",
                   "");
  ExtractBootFiles(th, "ISO\\isolinux\\*.C32", "e", "isolinux config files", "VELMO");
  ExtractBootFiles(th, "ISO\\isolinux\\VELMO\\*.* ISO\\isolinux\\VELMO\\VELMO ISO\\isolinux\\VELMO\\LICENSE_png", "e",
                   "isolinux files", "VELMO");
  ctx.log.WriteLog("Terminate extract " + ctx.layout.resources.string() + "/VELMO_1 files");
}

// A USB build: every file the entry added must be one a FAT volume holds, under a name
// no other file of the build has ignoring case.
void CheckFatNames(BuildJob& th, const EntrySnapshot& snapshot) {
  std::vector<std::string> added = snapshot.AddedFiles();
  for (const auto& file : added)
    if (std::string problem = FatNameProblem(file); !problem.empty())
      th.FailEntry("a FAT volume cannot hold this file: " + problem);
  std::vector<std::string> all = ListTree(th.Base());
  std::vector<std::string> earlier;
  std::set<std::string> new_files(added.begin(), added.end());
  for (const auto& file : all)
    if (!new_files.count(file)) earlier.push_back(file);
  for (const auto& [a, b] : CaseClashes(added, earlier))
    th.FailEntry("a FAT volume sees \"" + a + "\" and \"" + b + "\" as one file");
}

void RecordOutcome(BuildJob& th, const Software& entry, EntryResult result) {
  EntryOutcome outcome{entry.ID, entry.Name, result, {}};
  if (result == EntryResult::Failed) outcome.reasons = th.entry.Failures;
  th.outcome.Entries.push_back(std::move(outcome));
  th.entry.Failures.clear();
}

// The stick image's Windows state files, copied into its root folder for the time of
// the entries.
class WindowsStateView {
 public:
  WindowsStateView(BuildJob& th, TargetVolume* volume) : root_(th.target.Root) {
    if (!th.IsUsbBuild() || !volume || !volume->IsImage() || root_.empty()) return;
    for (const std::string& file : WindowsStateFiles()) {
      if (volume->Type(file) != EntryType::File || fs::exists(root_ / file)) continue;
      std::error_code ec;
      fs::create_directories((root_ / file).parent_path(), ec);
      if (volume->GetFile(file, root_ / file)) fetched_.push_back(file);
    }
  }
  ~WindowsStateView() {
    std::error_code ec;
    for (const std::string& file : fetched_) {
      fs::remove(root_ / file, ec);
      fs::remove((root_ / file).parent_path(), ec);  // only when empty
    }
  }
  WindowsStateView(const WindowsStateView&) = delete;
  WindowsStateView& operator=(const WindowsStateView&) = delete;

 private:
  fs::path root_;
  std::vector<std::string> fetched_;
};

// Takes back what a failed entry left in the base and says so.
void RollBackEntry(BuildJob& th, const Software& entry, const EntrySnapshot& snapshot) {
  AppContext& ctx = th.ctx;
  const std::string& reason = th.entry.Failures.front();
  th.NotifyReport(
      FormatRs(rsentryfailed, "%s %s", {entry.Name, reason}, entry.Name + " was not installed: " + reason, &ctx.log));
  int removed = snapshot.RollBack();
  ctx.log.WriteLog("Rolled back " + entry.Name + ": " + std::to_string(removed) + " files removed");
  th.NotifyReport(FormatRs(rsentryrolledback, "%s", {entry.Name},
                           entry.Name + " was rolled back: nothing of it stays on the target", &ctx.log));
}

// Installs one entry: one the target already holds is skipped unless the settings ask to
// write it again; a failed one is rolled back. False when the build must stop.
bool InstallEntry(BuildJob& th, const BuildSetup& setup, Software& entry, const std::vector<std::string>& installed,
                  const std::string& root_text) {
  AppContext& ctx = th.ctx;
  th.NotifyStatus("");
  th.NotifyPanel(kPanelActivity, "");
  // The counter (panel 3) and the entry's share of bar 2.
  th.BeginEntry(entry.Name, FileSize(entry.ImagePath()));
  th.target.DeviceValue.clear();
  th.target.IdentifierValue = "default";
  th.NotifyBar1Position(0);
  th.NotifyBar1Max(th.progress.ImageSize);
  th.entry.Failures.clear();

  th.entry.AlreadyPresent = std::find(installed.begin(), installed.end(), entry.ID) != installed.end();
  bool rewrite = ctx.settings.Exists() && ctx.settings.ReadBool("USB", "RWiso", false);
  if (th.entry.AlreadyPresent && !rewrite) {
    th.NotifyReport(FormatRs(rsalreadypresent, "%s %s", {entry.Name, root_text},
                             entry.Name + " is already present in USB pen " + root_text, &ctx.log));
    th.EndShare();
    ctx.log.WriteLog("End extraction of " + entry.Name);
    RecordOutcome(th, entry, EntryResult::AlreadyPresent);
    return true;
  }
  // What the entry adds, to take it back when it fails.
  EntrySnapshot snapshot(th.Base(), th.IsUsbBuild() ? UninstallFile(th.options.InventoryRoot) : fs::path());
  if (!th.entry.AlreadyPresent && th.IsUsbBuild()) RecordUninstall(th, th.options.InventoryRoot, entry);
  ctx.log.WriteLog("Extracting " + entry.Name);
  th.NotifyReport(Repeat('-', 99));
  th.NotifyReport(entry.Name + " : " + entry.IsoFile);
  th.NotifyReport(Repeat('-', 99));
  std::error_code ec;
  if (!fs::is_regular_file(entry.ImagePath(), ec) && !entry.IsoFile.empty())
    th.FailEntry("the image " + entry.ImagePath() + " is not there");
  static const SoftwareList kNoTemplates;
  const SoftwareList& templates = setup.derivates ? *setup.derivates : kNoTemplates;
  if (!RunEntryRules(th, entry, templates)) {
    RecordOutcome(th, entry, EntryResult::Failed);
    return false;
  }
  // Cancelled halfway: what the entry wrote goes, as for any failed entry.
  // (The cancel is its reason, before what the stopped tool ran into.)
  if (th.Cancelled()) {
    th.FailEntry(rscancelled.Text());
    std::rotate(th.entry.Failures.begin(), th.entry.Failures.end() - 1, th.entry.Failures.end());
  }
  // The default Windows image and the Windows inventory, for an entry that installed
  // (bootsect has no counterpart: syslinux's boot record already chains the Windows
  // boot manager).
  if (th.entry.Failures.empty()) FinishWindowsEntry(th, entry);
  if (th.IsUsbBuild()) CheckFatNames(th, snapshot);
  // An entry whose rules did not end its share (no rule, a failed one) ends it here.
  th.EndShare();
  ctx.log.WriteLog("End extraction of " + entry.Name);
  if (!th.entry.Failures.empty()) {
    RollBackEntry(th, entry, snapshot);
    RecordOutcome(th, entry, EntryResult::Failed);
  } else {
    RecordOutcome(th, entry, EntryResult::Installed);
  }
  return true;
}

// Runs `copy` as the install of a plain Extra entry, with its outcome; true when it
// installed.
template <typename Copy>
bool InstallPlainEntry(BuildJob& th, const Software& entry, Copy copy) {
  th.entry.Failures.clear();
  th.BeginEntry(entry.Name, FileSize(entry.ImagePath()));
  EntrySnapshot snapshot(th.Base(), th.IsUsbBuild() ? UninstallFile(th.options.InventoryRoot) : fs::path());
  copy();
  th.EndShare();
  if (th.IsUsbBuild()) CheckFatNames(th, snapshot);
  if (th.entry.Failures.empty()) return true;
  RollBackEntry(th, entry, snapshot);
  RecordOutcome(th, entry, EntryResult::Failed);
  return false;
}

}  // namespace

bool BuildMedia(BuildJob& th, const BuildSetup& setup) {
  AppContext& ctx = th.ctx;
  if (!th.options.Direct) PrepareTempFolder(th);
  if (!th.outcome.Failure.empty()) return true;
  th.progress.DoneBytes = 0;
  th.progress.ImageDone = 0;
  th.progress.WrittenBytes = 0;
  th.progress.TotalBytes = 0;
  th.progress.Bar2Max = 0;
  th.progress.Bar2Position = 0;
  th.progress.EntryIndex = 0;
  th.progress.EntryName.clear();
  // Counted before the derived Extra entries join MainList.
  th.progress.EntryCount = BuildEntryCount(th.lists.Main, th.lists.Extra, th.lists.Useful);
  ctx.log.WriteLog("Start extract " + ctx.layout.resources.string() + "/VELMO_1 files");
  th.entry.Failures.clear();
  // The boot files are the build's first bytes: what they added to the base.
  const std::int64_t base_before = th.options.Direct ? TreeBytes(th.Base()) : 0;
  ExtractLoaders(th);
  const std::int64_t boot_bytes = std::max<std::int64_t>(0, TreeBytes(th.Base()) - base_before);
  if (!th.entry.Failures.empty()) {
    // Without its boot files no medium boots: nothing more is worth doing.
    th.FailBuild("the boot files could not be taken from VELMO_1: " + th.entry.Failures.front());
    th.entry.Failures.clear();
    return true;
  }

  // Every byte the build writes: the boot files (written already), each entry, the
  // personal files and, through the temporary folder, the last write of all of them.
  th.progress.DoneBytes = boot_bytes;
  th.progress.WrittenBytes = boot_bytes;
  BuildBytesInput plan{&th.lists.Main, &th.lists.Extra, &th.lists.Useful};
  plan.personal_files = PersonalFilesSize(ExtraIniPath(ctx));
  plan.boot_files = boot_bytes;
  plan.last_write = th.IsIsoBuild() || !th.options.Direct;
  th.progress.TotalBytes = PlannedBuildBytes(plan);
  th.NotifyBuildBytes();

  std::vector<std::string> installed;
  std::string root_text = setup.volume ? setup.volume->Name() : th.target.Root.string();
  if (th.IsUsbBuild() && fs::exists(InventoryFile(th.options.InventoryRoot))) {
    ctx.log.WriteLog("Loading list of software from " + root_text);
    installed = ReadInstalledIds(th.options.InventoryRoot);
    ctx.log.WriteLog("Loaded list of software from " + root_text);
  }

  if (!th.lists.Extra.empty()) ctx.log.WriteLog("Extracting iso extra");
  SoftwareList plain_extras;
  for (const Software& extra : th.lists.Extra) {
    if (extra.IsDerivate) {
      th.lists.Main.push_back(extra);
    } else if (InstallPlainEntry(th, extra, [&] {
                 if (EntryNeedsGrub4dos(extra))
                   th.FailEntry("its boot mode starts GRUB4DOS (grub.exe), which this program does not carry");
                 else if (ContainsNoCase(extra.ID, "s-ex-AUT-"))
                   CopyExtraAutoMenu(th, extra.ImagePath());
                 else
                   CopyExtraImage(th, extra.ImagePath());
               })) {
      plain_extras.push_back(extra);
    }
  }
  if (!th.lists.Extra.empty()) ctx.log.WriteLog("Iso extra extracted");
  for (const Software& extra : plain_extras) {
    if (th.IsUsbBuild()) RecordUninstall(th, th.options.InventoryRoot, extra);
    ctx.log.WriteLog("I'll add uninstall extra not derived " + extra.Name);
    RecordOutcome(th, extra, EntryResult::Installed);
  }

  if (!th.lists.Main.empty()) ctx.log.WriteLog("Extracting software");
  // An image's root folder holds only the inventory: the Windows code reads the stick's
  // default image and state there, so they are fetched for the entries and dropped
  // again before the root goes back into the image (the build's own copies go in).
  WindowsStateView windows_state(th, setup.volume);
  int count = static_cast<int>(th.lists.Main.size());
  for (int i = 0; i < count && !th.Cancelled(); ++i) {
    if (!InstallEntry(th, setup, th.lists.Main[static_cast<size_t>(i)], installed, root_text)) return false;
  }
  // A failed entry gets no inventory record and no menu line.
  std::erase_if(th.lists.Main, [&th](const Software& entry) {
    return std::any_of(th.outcome.Entries.begin(), th.outcome.Entries.end(), [&entry](const EntryOutcome& outcome) {
      return outcome.result == EntryResult::Failed && outcome.id == entry.ID;
    });
  });
  for (const Software& extra : plain_extras) th.lists.Main.push_back(extra);
  return true;
}

}  // namespace velmo
