#pragma once
// The build job: what a build is told (its target, its lists, its options), what it
// keeps while it runs (progress, the entry being installed) and how it ended, and the
// notifications through which it reports. The rule commands run on it and report
// only through it; they never touch a window or a terminal.
//
// Notifications carry their data in progress.StatusText, progress.StatusPanel and
// progress.ProgressValue, which the job sets just before raising them: a handler reads them
// from the object it is given. The window binds each handler to a blocking call on its
// own thread; the command line to a print; tests to a recorder (ConnectToUi binds the
// status, report and bar notifications to a UiPort). A handler left empty is simply not
// called.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "builder/placed_files.h"
#include "catalogue/software.h"

namespace velmo {

struct AppContext;
class BuildJob;

using BuildNotification = std::function<void(const BuildJob&)>;

// How one entry of a build ended.
enum class EntryResult { Installed, AlreadyPresent, Failed };

struct EntryOutcome {
  std::string id;
  std::string name;
  EntryResult result = EntryResult::Installed;
  std::vector<std::string> reasons;  // why it failed, the first reason first
};

// In slot order.
struct BuildNotifications {
  BuildNotification OnStatus;        // status label := StatusText
  BuildNotification OnPanel;         // status-bar panel StatusPanel := StatusText
  BuildNotification OnReport;        // one report line: StatusText
  BuildNotification OnBar1Position;  // bar 1 position := ProgressValue
  BuildNotification OnBar1Max;       // bar 1 maximum := ProgressValue
  BuildNotification OnBar2Position;  // bar 2 position := ProgressValue (and the caption's percentage)
  BuildNotification OnBar2Max;       // bar 2 maximum := ProgressValue
  BuildNotification OnUsbDone;       // end of a USB build; reads options.Direct
  BuildNotification OnIsoDone;       // end of an ISO build; reads options.IsoFile
  BuildNotification OnFat32Abort;    // end of a build stopped by outcome.AbortedFat32
  BuildNotification OnSpaceUsed;     // ProgressValue more bytes used on the target
  BuildNotification OnTimerStart;    // start the elapsed-time display
  BuildNotification OnTimerStop;     // stop it; reads outcome.Succeeded
  // One line of a tool's own output (7-Zip's listing ...): StatusText. It is in the log
  // already; the window shows it in the report, the terminal only when asked to.
  BuildNotification OnToolOutput;
};

class BuildJob {
 public:
  explicit BuildJob(AppContext& ctx) : ctx(ctx) {}
  BuildJob(const BuildJob&) = delete;
  BuildJob& operator=(const BuildJob&) = delete;

  AppContext& ctx;
  BuildNotifications notify;

  // Where the build writes: the chosen volume (a USB build) and what is known of it.
  struct Target {
    std::string Label;       // volume label
    std::string Identity;    // the volume's identity (the drive letter on Windows)
    std::string DeviceText;  // the device text shown in the window
    std::string Drive;       // the drive text of the chooser ("E:" on Windows)
    std::string FileSystem;  // "FAT32", "NTFS", ...
    std::string Model;
    std::string Sectors;
    std::string Serial;  // "XXXX-XXXX"
    double Free = 0;
    double Size = 0;
    std::filesystem::path Root;  // the volume's root (its mount point)
    // What EseguiBatch descriptors name as "ValoreDevice" and "ValoreIdentifier".
    std::string DeviceValue;
    std::string IdentifierValue;
  } target;

  // The entries to install, copies owned here.
  struct Lists {
    SoftwareList Main;    // installed by rule scripts
    SoftwareList Useful;  // "useful software"
    SoftwareList Extra;   // Extra entries
  } lists;

  // How the build runs, fixed before it starts; kept here rather than in globals, so
  // that the build's thread reads one consistent copy.
  struct Options {
    std::string Mode = "USB";       // "USB" or "ISO"
    bool Direct = false;            // extract straight onto the target; false for ISO
    std::filesystem::path Temp;     // the temporary folder
    std::filesystem::path IsoFile;  // the image to write (ISO builds)
    // Where a USB build keeps the inventory it writes (VELMO/software.xml, _uninstall)
    // until the commit: a local copy, never the stick itself.
    std::filesystem::path InventoryRoot;
    bool WindowsInventoryPresent = false;  // the target holds a Windows inventory
    bool QuillonEnabled = false;
    bool UseOldGrub = false;
    bool EfiEnabled = false;
    bool SecureBoot = false;  // "Enable Signed for Secure Boot" checked; false for ISO
    bool PersistenceOn = false;
  } options;

  // What the notifications carry (set just before each is raised) and the byte counts
  // behind the bars.
  struct Progress {
    std::string StatusText;
    std::int32_t StatusPanel = 0;
    std::int64_t ProgressValue = 0;
    // Bar 2 counts the bytes of the whole build (see build_meter.h) in shares: each entry's
    // image, the boot files, the personal files, the last write. The current share moves
    // with ImageDone, held below its size until the share ends and DoneBytes takes it whole.
    std::int64_t ImageDone = 0;     // bytes written so far for the current share (entry)
    std::int64_t ImageSize = 0;     // size of the current share: the entry's image file
    bool ShareDone = false;         // the current share is in DoneBytes already
    std::int64_t DoneBytes = 0;     // bytes of the shares already finished
    std::int64_t TotalBytes = 0;    // every byte the build writes (PlannedBuildBytes)
    std::int64_t WrittenBytes = 0;  // bytes really written so far: what the speed measures
    // The entry counter: "i/n" over every entry of the build (BuildEntryCount).
    int EntryIndex = 0;  // from 1; 0 before the first entry
    int EntryCount = 0;
    std::string EntryName;
    // Bar 2 never reads full before the build's end: its position is held below what
    // shows as 100 % until Finishing is set, and it never goes back.
    std::int64_t Bar2Max = 0;
    std::int64_t Bar2Position = 0;
    bool Finishing = false;
  } progress;

  // The entry being installed: what its rule commands remember between them and what
  // kept them from doing their work (an input that is missing, a copy that did not
  // arrive, a refused path, a missing tool, an unknown command, a name a FAT volume
  // cannot hold). The build goes on and rolls the entry back at its end.
  struct Entry {
    bool AlreadyPresent = false;
    std::string FoundLabel;  // the old label CercaVolume found, for SostituisciVolume
    std::vector<std::string> Failures;
  } entry;

  // How the build ended: each entry in build order, and what stopped the build as a
  // whole (a target that cannot be written, a tool missing for every entry); Failure is
  // empty while the build as a whole goes well.
  struct Outcome {
    std::vector<EntryOutcome> Entries;
    std::string Failure;
    bool MediumDone = false;  // the image written, or the stick committed and bootable
    bool Succeeded = false;   // the medium is done and every entry installed
    bool AbortedFat32 = false;
    bool EndedCancelled = false;  // the build stopped on Cancel
  } outcome;

  void FailEntry(const std::string& reason);
  // Fails the build as a whole (the first reason is kept).
  void FailBuild(const std::string& reason);
  // True when every entry installed (or was already there) and the build as a whole
  // did not fail.
  bool AllEntriesDone() const;
  std::vector<const EntryOutcome*> FailedEntries() const;
  // What went wrong, one line each: why the build failed, then each failed entry with
  // its first reason ("NAME was not installed: REASON").
  std::vector<std::string> FailureLines() const;

  // Cancel, from any thread: the running tool's process group is stopped, the entry
  // being installed is rolled back, no further entry starts and the build fails with
  // "Cancelled" (a stick is put back as it was). Once the build has reached its commit
  // point it completes instead.
  void Cancel() { CancelRequested = true; }
  bool Cancelled() const { return CancelRequested.load(); }
  std::atomic<bool> CancelRequested{false};

  bool IsUsbBuild() const { return options.Mode == "USB"; }
  bool IsIsoBuild() const { return options.Mode == "ISO"; }
  bool TargetIsFat32() const;
  // Where rule commands write: the root in a direct build, else the temporary folder.
  // (The "base A" and "base B" of the commands differ only in a trailing backslash on
  // Windows; natively they are this one folder.)
  std::filesystem::path Base() const { return options.Direct ? target.Root : options.Temp; }
  // The links that stand in the temporary folder for files copied unchanged (never in
  // a direct build): the last step reads those files where they lie.
  PlacedFiles Placed;

  // Set the carried field, then raise the notification.
  void NotifyStatus(const std::string& text);
  void NotifyPanel(int panel, const std::string& text);
  void NotifyReport(const std::string& text);
  // A line of a tool's output: into the log, then OnToolOutput.
  void NotifyToolOutput(const std::string& text);
  void NotifyBar1Position(std::int64_t value);
  void NotifyBar1Max(std::int64_t value);
  void NotifyBar2Position(std::int64_t value);
  void NotifyBar2Max(std::int64_t value);
  void NotifySpaceUsed(std::int64_t bytes);

  // The byte counts of the build. BeginShare starts a share of `size` bytes (bar 1's
  // maximum); ShareWritten: `bytes` more were written for it; EndShare counts it whole in
  // DoneBytes (once). Each moves bar 2 by NotifyBuildBytes.
  void BeginShare(std::int64_t size);
  void ShareWritten(std::int64_t bytes);
  void EndShare();
  // The share ends having written `written` bytes (a size measured at its end): the
  // total follows what was written instead of what was planned.
  void EndShareWritten(std::int64_t written);
  // The next entry starts: the counter moves on (panel 3 "i/n") and the entry's share
  // of `size` bytes begins.
  void BeginEntry(const std::string& name, std::int64_t size);
  // The bytes shown as done: the finished shares and the current one's progress, held
  // below its size and below TotalBytes.
  std::int64_t BuildBytesShown() const;
  // Bar 2 from the byte counts, in thousands: its maximum when TotalBytes changed, then
  // its position (never lower than before).
  void NotifyBuildBytes();
  // Raise a notification that carries no value (the done and timer notifications).
  void Raise(const BuildNotification& notification) const;
};

// Binds the status label, the panels, report lines, tool output (into the report) and
// the two bars to a UiPort (the port takes position and maximum together, so the last of
// each is remembered). The done, space and timer notifications are left as they are.
void ConnectToUi(BuildJob& th, class UiPort& ui);

}  // namespace velmo
