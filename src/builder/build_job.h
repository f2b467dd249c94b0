#pragma once
// The build thread's object: what a build is told (target, lists, switches), what it
// keeps while it runs (progress counters, values remembered between rule commands) and
// the notifications through which it reports. The rule commands run on it and report
// only through it; they never touch a window or a terminal.
//
// Notifications carry their data in the fields StatusText, StatusPanel and
// ProgressValue, which the thread sets just before raising them: a handler reads them
// from the object it is given. The window binds each handler to a blocking call on its
// own thread; the command line to a print; tests to a recorder (ConnectToUi binds all
// of them to a UiPort). A handler left empty is simply not called.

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

using CreateThNotification = std::function<void(const BuildJob&)>;

// How one entry of a build ended.
enum class EntryResult { Installed, AlreadyPresent, Failed };

struct EntryOutcome {
  std::string id;
  std::string name;
  EntryResult result = EntryResult::Installed;
  std::vector<std::string> reasons;  // why it failed, the first reason first
};

// In slot order.
struct CreateThNotifications {
  CreateThNotification OnStatus;        // status label := StatusText
  CreateThNotification OnPanel;         // status-bar panel StatusPanel := StatusText
  CreateThNotification OnReport;        // one report line: StatusText
  CreateThNotification OnBar1Position;  // bar 1 position := ProgressValue
  CreateThNotification OnBar1Max;       // bar 1 maximum := ProgressValue
  CreateThNotification OnBar2Position;  // bar 2 position := ProgressValue (and the caption's percentage)
  CreateThNotification OnBar2Max;       // bar 2 maximum := ProgressValue
  CreateThNotification OnUsbDone;       // end of a USB build; reads Direct
  CreateThNotification OnIsoDone;       // end of an ISO build; reads IsoFile
  CreateThNotification OnFat32Abort;    // end of a build stopped by AbortedFat32
  CreateThNotification OnSpaceUsed;     // ProgressValue more bytes used on the target
  CreateThNotification OnTimerStart;    // start the elapsed-time display
  CreateThNotification OnTimerStop;     // stop it; reads Succeeded
  // One line of a tool's own output (7-Zip's listing ...): StatusText. It is in the log
  // already; the window shows it in the report, the terminal only when asked to.
  CreateThNotification OnToolOutput;
};

class BuildJob {
 public:
  explicit BuildJob(AppContext& ctx) : ctx(ctx) {}
  BuildJob(const BuildJob&) = delete;
  BuildJob& operator=(const BuildJob&) = delete;

  AppContext& ctx;
  CreateThNotifications notify;

  // Fields, in the order of the build's description.
  std::string TargetLabel;       // volume label of the chosen volume
  std::string TargetLetter;      // its identity (the drive letter on Windows)
  std::string DeviceText;        // the device text shown in the window
  std::string TargetDrive;       // the drive text of the chooser ("E:" on Windows)
  std::string TargetFileSystem;  // "FAT32", "NTFS", ...
  std::string TargetModel;
  SoftwareList MainList;            // entries installed by rule scripts (copies owned here)
  SoftwareList UsefulList;          // "useful software" entries
  SoftwareList ExtraList;           // Extra entries
  std::filesystem::path BuildTemp;  // the temporary folder
  bool Direct = false;              // extract straight onto the target; false for ISO
  bool AlreadyPresent = false;      // set per entry while installing
  bool QuillonEnabled = false;
  bool UseOldGrub = false;
  bool EfiEnabled = false;
  bool SecureBoot = false;  // "Enable Signed for Secure Boot" checked; false for ISO
  bool Succeeded = false;   // the medium is done and every entry installed
  bool PersistenceOn = false;
  bool AbortedFat32 = false;
  std::filesystem::path IsoFile;  // the image to write (ISO builds)
  std::string StatusText;
  std::int32_t StatusPanel = 0;
  std::int64_t ProgressValue = 0;
  std::string DeviceValue;      // "ValoreDevice" for EseguiBatch
  std::string IdentifierValue;  // "ValoreIdentifier" for EseguiBatch
  std::string TargetSectors;
  std::string FoundLabel;  // old value found by CercaVolume, used by SostituisciVolume
  double TargetFree = 0;
  double TargetSize = 0;
  std::int64_t ImageDone = 0;   // bytes extracted so far for the current entry
  std::int64_t ImageSize = 0;   // size of the current entry's image file
  std::int64_t DoneBytes = 0;   // bytes of the entries already finished
  std::int64_t TotalBytes = 0;  // sum of the image sizes of MainList
  std::string TargetSerial;     // "XXXX-XXXX"

  // Kept here rather than in globals, so that the thread reads one consistent copy.
  std::string BuildMode = "USB";     // "USB" or "ISO"
  std::filesystem::path TargetRoot;  // the chosen volume's root (its mount point)
  // Where a USB build keeps the inventory it writes (VELMO/software.xml, _uninstall)
  // until the commit: a local copy, never the stick itself.
  std::filesystem::path InventoryRoot;
  bool WindowsInventoryPresent = false;  // the target holds a Windows inventory

  // How each entry ended, in build order, and what stopped the build as a whole (a
  // target that cannot be written, a tool that is missing for every entry); empty
  // while the build as a whole goes well.
  std::vector<EntryOutcome> Outcomes;
  std::string BuildFailure;
  bool MediumDone = false;  // the image written, or the stick committed and bootable
  // The failures of the entry being installed. Rule commands record what kept them from
  // doing their work (an input that is missing, a copy that did not arrive, a refused
  // path, a missing tool, an unknown command, a name a FAT volume cannot hold); the
  // build goes on and rolls the entry back at its end.
  std::vector<std::string> EntryFailures;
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
  bool EndedCancelled = false;  // the build stopped on Cancel
  // Bar 2 never reads full before the build's end: its position is held below its
  // maximum until Finishing is set.
  std::int64_t Bar2Max = 0;
  bool Finishing = false;

  bool IsUsbBuild() const { return BuildMode == "USB"; }
  bool IsIsoBuild() const { return BuildMode == "ISO"; }
  bool TargetIsFat32() const;
  // Where rule commands write: the root in a direct build, else the temporary folder.
  // (The "base A" and "base B" of the commands differ only in a trailing backslash on
  // Windows; natively they are this one folder.)
  std::filesystem::path Base() const { return Direct ? TargetRoot : BuildTemp; }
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
  // Raise a notification that carries no value (the done and timer notifications).
  void Raise(const CreateThNotification& notification) const;
};

// Binds every notification to a UiPort: status, panels, report lines and the two bars
// (the port takes position and maximum together, so the last of each is remembered).
// Tool output goes to the report. The done and timer notifications are left as they are.
void ConnectToUi(BuildJob& th, class UiPort& ui);

}  // namespace velmo
