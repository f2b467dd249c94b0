#pragma once
// Removing one image from a stick: the reference-counted list VELMO/_uninstall that
// builds fill (RecordUninstall, AddUninstallPath) and the uninstall worker UninstallJob
// that removes an image's folders and files and its inventory record.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/software.h"

namespace velmo {

class BuildJob;
class TargetVolume;
struct AppContext;

// During a USB build, for an entry that is not on the stick yet: every path of its
// "Uninstall" rules is recorded (AddUninstallPath) under `root`.
void RecordUninstall(BuildJob& th, const std::filesystem::path& root, const Software& entry);

// One path of an image: its count in section Folders grows by one (1 when new); with a
// file name, section `id` gets NomeFileISO = file name. In a USB build through the
// temporary folder the file is also copied to BuildTemp/VELMO/_uninstall, so the final
// copy does not bring back an older one.
void AddUninstallPath(BuildJob& th, const std::filesystem::path& root, const std::string& path, const std::string& id,
                      const std::string& file_name);

class UninstallJob;
using UninstallNotification = std::function<void(const UninstallJob&)>;

class UninstallJob {
 public:
  UninstallJob(AppContext& ctx, TargetVolume& volume) : ctx(ctx), volume(volume) {}

  AppContext& ctx;
  TargetVolume& volume;  // root: volume.Root(); removals go through the volume

  // Fields, in order.
  Software Entry;
  std::string RootText;  // the root as shown (mount point or image file)
  std::vector<std::string> Paths;
  std::string DriveText;      // text of the drive chooser
  std::string LabelText;      // text of the label box
  std::string TargetSectors;  // the disk's total-sector count text: part of the Windows helper state's key
  std::string StatusText;
  std::int64_t ProgressValue = 0;

  struct Notifications {
    UninstallNotification OnStatus, OnReport, OnBar1Position, OnBar1Max, OnBar2Position, OnBar2Max;
    UninstallNotification OnMenus;  // rebuild the syslinux (and UEFI) menus
    UninstallNotification OnDone;   // end of the uninstall on the window
  } notify;

  // Removes the paths whose count is 1, counts down the others, drops the inventory
  // record, then raises OnMenus and OnDone. Paths that would leave the root are
  // refused with an error.log line. The reference counts are written once, with the
  // inventory, so a stop before that leaves them as they were.
  void Execute();

  // Cancel, from any thread; it is seen between two files (a file system tool is never
  // stopped halfway through its write). Before the first file is removed the stick stays
  // exactly as it was: inventory, counts and menus untouched, the report says
  // "Cancelled". A removed file cannot come back, so the first removal is the point of
  // no return: a cancel after it lets the uninstall complete (the entry's files, its
  // counts, its inventory record and its menu lines all go), and the report says so.
  void Cancel() { CancelRequested = true; }
  std::atomic<bool> CancelRequested{false};
  bool EndedCancelled = false;  // the uninstall stopped on Cancel, the stick unchanged
  bool StickChanged = false;    // a file was removed: the uninstall runs to its end

 private:
  void Status(const std::string& text);
  void Bar(const UninstallNotification& n, std::int64_t value);
  // False when a cancel stopped it before its first removal.
  bool RemovePath(const std::string& path, const std::string& relative);
  bool StopsHere() const { return CancelRequested && !StickChanged; }
  void Report(const std::string& text);
  void EndCancelledUnchanged();
};

// The uninstall command on one catalogue entry: after the question "Do you want to
// delete %s from USB?" (Yes), logs, reports and gathers the paths of the entry's
// Uninstall rules. Returns the worker to run (its notifications still to be bound), or
// nothing when the person said No, the target is gone or no path was found.
std::unique_ptr<UninstallJob> StartUninstall(AppContext& ctx, const Software& entry, TargetVolume* volume);

// Fills the entry's Installed flag for every entry of the lists whose ID the stick's
// inventory holds (and clears it for the others); returns the number of IDs read.
int LoadInstalledMarks(AppContext& ctx, const std::filesystem::path* root, const std::vector<SoftwareList*>& lists);

}  // namespace velmo
