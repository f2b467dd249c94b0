#pragma once
// The two build commands of the main window as core operations ("Create USB" and
// "Create ISO"): the checks, the questions and the self-tests, the window lock, the
// report header and the sorting of the selection into the thread's three lists. Each
// returns the prepared build thread (fields filled, notifications still to be bound),
// or nothing when a check failed or the person said No. The window (or the command
// line) binds the notifications and runs Execute; the end handlers below are what the
// window does when the thread reports its end.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "builder/media/build_media.h"
#include "catalogue/software.h"

namespace velmo {

class BuildJob;
class TargetVolume;
struct AppContext;

// The window lock: while a build (or an uninstall) runs, the commands that could start
// another one, change the target or start downloads are disabled; for a stick also the
// USB menu's format, repair, update-menu and test commands. The window shows this state.
struct WindowLock {
  bool locked = false;
  bool usb = false;              // the running job writes a stick
  bool usb_menu_enabled = true;  // the USB menu (off from a USB command's start to a good end)
  std::string build_mode;        // BuildMode of the last build: "USB" or "ISO"

  void Lock(bool usb_build) {
    locked = true;
    usb = usb_build;
  }
  void Unlock() { locked = usb = false; }
  bool BuildCommandsEnabled() const { return !locked; }
  bool UsbCommandsEnabled() const { return !(locked && usb) && usb_menu_enabled; }
};

// What the window holds when a build command is chosen.
struct BuildRequest {
  const SoftwareList* selection = nullptr;  // SelectedList, in its order
  std::int64_t SelectedBytes = 0;
  std::int64_t SelectionSize = 0;
  std::int64_t PersonalFilesSize = 0;
  bool DirectExtraction = false;
  bool EfiEnabled = false;  // "Use menu EFI" enabled and checked
  bool SecureBoot = false;  // "Enable Signed for Secure Boot" checked (USB builds)
  bool PersistenceOn = false;
  bool UseOldGrub = false;
  // USB: the chosen volume (loaded) and the drive chooser's text ("USB" when none).
  TargetVolume* volume = nullptr;
  std::string combo_text;
  std::string target_sectors;
  // ISO: the file to write; empty asks through the save dialog.
  std::string iso_file;
  // The window's save dialog (new names allowed, asks before it overwrites); without one
  // the port's file choice serves.
  std::function<std::optional<std::string>(const std::string& title, const std::string& start,
                                           const std::string& filter)>
      choose_save_file;
};

// Both commands' common start: status colour and texts cleared, both bars at 0 of 100.
void ResetBuildStatus(AppContext& ctx);

// `StartUsbBuild`. Both commands refuse an empty selection with a message.
std::unique_ptr<BuildJob> StartUsbBuild(AppContext& ctx, const BuildRequest& request, WindowLock& lock);
// `StartIsoBuild`. The ISO file comes from request.iso_file or, when that is empty, from
// the save dialog (asked again after a refusal). A file that is an input of the build
// (the image of a selected entry), a symbolic link, a device, a file in a missing folder
// or in a folder that takes no new file is refused with a message.
std::unique_ptr<BuildJob> StartIsoBuild(AppContext& ctx, const BuildRequest& request, WindowLock& lock);

// "Nothing is selected: tick the images to put on the MEDIA first." (MEDIA: "ISO" or "USB").
std::string NothingSelectedText(AppContext& ctx, const std::string& media);

// Why `file` may not be the ISO output of a build of `selection`, or "".
std::string IsoOutputRefusal(const std::filesystem::path& file, const SoftwareList& selection);

// The report header: "Starting to make VELMO USB", the counts per catalogue and the total.
void WriteReportHeader(AppContext& ctx, const std::string& mode, const SoftwareList& selection);

// Sorts the selection into the thread's lists, leaving out (with its error box) every
// entry that CFG/ISO.ini marks as not for this kind of build.
void SortSelection(AppContext& ctx, BuildJob& th, const SoftwareList& selection);

// The end handlers (OnUsbDone, OnIsoDone, OnFat32Abort) as the window runs them.
void UsbBuildDone(AppContext& ctx, const BuildJob& th, WindowLock& lock);
void IsoBuildDone(AppContext& ctx, const BuildJob& th, WindowLock& lock);
void Fat32BuildAborted(AppContext& ctx, const BuildJob& th, WindowLock& lock);

// "Update menu" (MenuUSBUpdateMenuClick) on the loaded stick setup.volume; commits the
// written menus. False when the stick has no inventory or a menu could not be written.
bool UpdateMenuCommand(AppContext& ctx, const BuildSetup& setup, bool efi_menu, WindowLock& lock);

}  // namespace velmo
