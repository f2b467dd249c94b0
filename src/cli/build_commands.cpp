// The selection and build commands of velmo-cli: assign, select, deselect, build-iso,
// build-usb, update-menu, uninstall and installed. They share the state files of the
// window (CFG/charger.xml, CFG/iso_loaded.xml) and the stick's inventory.

#include <atomic>
#include <iostream>

#include "app/context.h"
#include "builder/build_job.h"
#include "builder/build_strings.h"
#include "builder/media/build_commands.h"
#include "builder/media/build_media.h"
#include "builder/media/uninstall.h"
#include "builder/stick/image_volume.h"
#include "builder/stick/inventory.h"
#include "builder/stick/stick_journal.h"
#include "builder/stick/target_volume.h"
#include "cli/build_progress.h"
#include "cli/cli.h"
#include "cli/persistence_commands.h"
#include "cli/shutdown_countdown.h"
#include "cli/stick_target.h"
#include "devices/device_session.h"
#include "devices/volume_mount.h"
#include "shell/build_inputs.h"
#include "shell/session.h"

namespace velmo::cli {
namespace fs = std::filesystem;

// Registers --target and --image as mutually exclusive through excludes, so CLI11 rejects a
// command line that gives both. Neither option is required here; OpenTarget reports the case where
// both are missing. --size is added only when with_size is true, and only build-usb passes true.
void AddTargetOptions(CLI::App* command, TargetOptions& target, bool with_size) {
  auto* mount = command->add_option("--target", target.mount_point,
                                    "mount point of the stick, or its device node (mounted for the command)");
  auto* image = command->add_option("--image", target.image, "FAT32 stick image file");
  mount->excludes(image);
  if (with_size) command->add_option("--size", target.size, "size of a new image (e.g. 4G, 512M)");
}

// Returns a volume that is locked for writing, loaded and recovered, or nullptr after the reason
// has been printed to stderr. When a device is mounted for the command, the TemporaryMount is
// handed back through `mount`. Callers declare `mount` before the volume, so the volume is
// destroyed first.
std::unique_ptr<TargetVolume> OpenTarget(Session& session, const TargetOptions& target, bool create,
                                         std::unique_ptr<TemporaryMount>& mount) {
  std::unique_ptr<TargetVolume> volume;
  if (!target.image.empty()) {
    std::int64_t size = 0;
    // A size is parsed only when an image may be created and --size was given; a result of 0
    // counts as unreadable text. Without --size, 0 is passed on to OpenImageVolume unchanged.
    if (create && !target.size.empty()) {
      size = ParseImageSize(target.size);
      if (size == 0) {
        std::cerr << "velmo-cli: " << target.size << " is no size\n";
        return nullptr;
      }
    }
    std::string error;
    volume = OpenImageVolume(target.image, size, error);
    if (!volume) {
      std::cerr << "velmo-cli: " << error << "\n";
      return nullptr;
    }
  } else if (!target.mount_point.empty()) {
    // Only a volume that discovery offers can be made bootable.
    DeviceSession devices;
    devices.offer_mount = false;
    const USB_info* info = nullptr;
    // FindOffered looks the given path up among the discovered volumes. If it is not found, info
    // stays null and the path is opened as a plain folder without device information.
    if (auto index = devices.FindOffered(session.ctx, target.mount_point))
      info = &devices.UsbList[static_cast<size_t>(*index)];
    std::string root = target.mount_point;
    // A discovered volume that is not mounted is mounted under /mnt/velmo- plus its device's file
    // name, for example /dev/sdb1 at /mnt/velmo-sdb1. The volume is then opened at that mount
    // point.
    if (info && !info->Mounted()) {
      mount = std::make_unique<TemporaryMount>(devices.system(), info->Device, "",
                                               "/mnt/velmo-" + std::filesystem::path(info->Device).filename().string());
      if (!mount->ok()) {
        std::cerr << "velmo-cli: " << info->Device << " could not be mounted: " << mount->output() << "\n";
        return nullptr;
      }
      session.ctx.log.WriteLog("Mounted " + info->Device + " at " + mount->mount_point() + " for this command");
      root = mount->mount_point();
    }
    // A copy of the device information lets MountPoint name the root actually used without
    // altering the discovery list.
    std::optional<USB_info> mounted_info;
    if (info) {
      mounted_info = *info;
      mounted_info->MountPoint = root;
    }
    volume = OpenFolderVolume(root, mounted_info ? &*mounted_info : nullptr);
  } else {
    std::cerr << "velmo-cli: give --target MOUNTPOINT or --image FILE\n";
    return nullptr;
  }
  // Even "installed" may put a stick with a half-written build in order: every command
  // on a stick takes the lock of its one writer.
  if (!volume->LockForWriting()) {
    std::cerr << "velmo-cli: " << volume->error() << "\n";
    return nullptr;
  }
  // Loading comes after the lock, so no other writer can change the stick between reading it and
  // working on it.
  if (!volume->Load()) {
    std::cerr << "velmo-cli: cannot read " << volume->Name() << "\n";
    return nullptr;
  }
  // Any recovery other than Nothing prints its message. Only Failed stops the command; the other
  // kinds go on with the volume.
  Recovery recovery = RecoverStickOf(session, *volume);
  if (recovery.kind != RecoveryKind::Nothing) std::cerr << "velmo-cli: " << recovery.message << "\n";
  if (recovery.kind == RecoveryKind::Failed) return nullptr;
  return volume;
}

namespace {

// Ctrl+C or SIGTERM from the build command's start: before the build nothing has been
// written and the command ends; during it the build is cancelled.
std::atomic<bool> interrupted{false};

// The interrupt flag is checked before the null job. Ctrl+C during the questions of the start
// therefore ends as kCancelled even when no job was made. The exit code is chosen in this order:
// cancelled, succeeded, then medium made without a FAT32 abort (kEntriesFailed). Anything else is
// kFailed, so MediumDone together with AbortedFat32 gives kFailed.
int RunBuild(Session& session, Globals& globals, std::unique_ptr<BuildJob> th, const BuildSetup& setup,
             WindowLock& lock, const std::string& command, const std::string& output, InterruptCancels& interrupt) {
  if (interrupted) {
    std::cerr << rscancelled.Text() << "\n";
    return kCancelled;
  }
  if (!th) return kFailed;
  AppContext& ctx = session.ctx;
  ConnectToUi(*th, *ctx.ui);
  BuildProgress progress(BuildProgress::FormFor(globals.json, globals.quiet), globals.verbose, std::cout, std::cerr);
  progress.Attach(*th, command, output);
  // The progress area is exposed through globals only while Execute runs. It is reset afterwards
  // because `progress` is destroyed when this function returns.
  globals.ui.area = progress.Area();
  th->notify.OnUsbDone = [&](const BuildJob& t) { UsbBuildDone(ctx, t, lock); };
  th->notify.OnIsoDone = [&](const BuildJob& t) { IsoBuildDone(ctx, t, lock); };
  th->notify.OnFat32Abort = [&](const BuildJob& t) { Fat32BuildAborted(ctx, t, lock); };
  // From here on, an interrupt sets the job's CancelRequested, as the comment on `interrupted`
  // describes for a running build.
  interrupt.Redirect(th->CancelRequested);
  Execute(*th, setup);
  globals.ui.area = nullptr;
  int rc = th->outcome.EndedCancelled                            ? kCancelled
           : th->outcome.Succeeded                               ? kDone
           : th->outcome.MediumDone && !th->outcome.AbortedFat32 ? kEntriesFailed
                                                                 : kFailed;
  progress.Finish(*th, rc);
  return rc;
}

// Searches every list through FindAnywhere and prints the message on a miss, so callers only need
// to return kFailed.
Software* FindEntry(Session& session, const std::string& id) {
  Software* entry = session.lists.FindAnywhere(id);
  if (!entry) std::cerr << "velmo-cli: no catalogue entry " << id << "\n";
  return entry;
}

// Option values live in function statics because the subcommand lambdas read them after Register
// has returned, when the chosen command runs. id, ids, target and shutdown are shared by several
// subcommands.
void Register(CLI::App& app, Globals& globals, std::function<int()>& run) {
  static std::string id, image, output;
  static std::vector<std::string> ids;
  static bool all = false;
  static bool shutdown = false;  // --shutdown: the countdown and the power-off after the build
  static TargetOptions target;

  auto* assign = app.add_subcommand("assign", "assign an image file to a catalogue entry");
  assign->add_option("ID", id)->required();
  assign->add_option("IMAGE", image)->required();
  assign->footer(
      std::string("Example:\n  velmo-cli assign s-lnx-UBU-2404-01 ~/Downloads/ubuntu-24.04-desktop-amd64.iso") +
      "\n\n" + kExitCodesHelp);
  RunInSession(assign, globals, run, [&](Session& session) -> int {
    Software* entry = FindEntry(session, id);
    if (!entry) return kFailed;
    fs::path path = fs::absolute(image);
    if (!fs::is_regular_file(path)) {
      std::cerr << "velmo-cli: " << path.string() << " is not a file\n";
      return kFailed;
    }
    // Assigning the path already set returns kDone without asking anything.
    if (entry->ImagePath() == path.string()) return kDone;
    // A question answered No (a name the entry does not expect, a file that is no image)
    // leaves the entry as it was; --yes answers Yes.
    if (session.selection.AssignImage(*entry, path.string())) return kDone;
    std::cerr << "velmo-cli: " << path.string() << " was not assigned to " << id << "\n";
    return kFailed;
  });

  // Filled by AddPersistenceOptions. A value of 0 means the plain selection below is used.
  static int persistence_mb = 0;
  static bool persistence_overwrite = false;
  auto* select = app.add_subcommand("select", "tick catalogue entries for the next build");
  select->add_option("ID", ids)->required();
  AddPersistenceOptions(select, persistence_mb, persistence_overwrite);
  select->footer(std::string("Example:\n  velmo-cli select s-lnx-UBU-2404-01 s-uti-MEM-0610-01") + "\n\n" +
                 kExitCodesHelp);
  RunInSession(select, globals, run, [&](Session& session) -> int {
    for (const auto& one : ids) {
      Software* entry = FindEntry(session, one);
      if (!entry) return kFailed;
      // An entry that is already selected is skipped, so repeating select changes nothing and does
      // not apply persistence again.
      if (session.selection.IsSelected(one)) continue;
      // SelectWithPersistence does the selection itself. The first result other than kDone ends
      // the loop, and entries selected earlier in the list stay selected.
      if (persistence_mb > 0) {
        if (int rc = SelectWithPersistence(session, *entry, persistence_mb, persistence_overwrite); rc != kDone)
          return rc;
        continue;
      }
      // Any answer from Check other than Selected counts as a failure and stops at this id.
      if (session.selection.Check(*entry) != Selection::Tick::Selected) {
        std::cerr << "velmo-cli: " << one << " was not selected (no image assigned?)\n";
        return kFailed;
      }
    }
    return kDone;
  });

  auto* deselect = app.add_subcommand("deselect", "untick catalogue entries");
  deselect->add_flag("--all", all, "untick every entry");
  deselect->add_option("ID", ids);
  RunInSession(deselect, globals, run, [&](Session& session) -> int {
    // --all takes precedence: any listed ids are ignored.
    if (all) {
      session.selection.DeselectAll();
      return kDone;
    }
    // Unknown ids print a message from FindEntry, but the command still returns kDone.
    for (const auto& one : ids)
      if (Software* entry = FindEntry(session, one)) session.selection.Uncheck(*entry);
    return kDone;
  });

  auto* build_iso = app.add_subcommand("build-iso", "build a multiboot ISO image of the selection");
  build_iso->add_option("--output", output, "the image file to write")->required();
  build_iso->add_flag("--shutdown", shutdown, "count down 10 seconds after the build, then power the computer off");
  build_iso->footer(std::string("Example (the entries chosen with assign and select):\n"
                                "  velmo-cli build-iso --output ~/velmo.iso --yes\n"
                                "Ctrl+C cancels: the image is not written, exit code 130.") +
                    "\n\n" + kExitCodesHelp);
  RunInSession(build_iso, globals, run, [&](Session& session) -> int {
    // Built first, so Ctrl+C is recorded in `interrupted` from the very start of the command.
    InterruptCancels interrupt(interrupted);
    WindowLock lock;
    BuildRequest request = BuildRequestFor(session);
    request.iso_file = fs::absolute(output).string();
    auto th = StartIsoBuild(session.ctx, request, lock);
    // Recorded before the job is moved into RunBuild, which leaves `th` empty.
    const bool started = th != nullptr;
    int rc = RunBuild(session, globals, std::move(th), BuildSetupFor(session, nullptr), lock, "build-iso",
                      request.iso_file, interrupt);
    // The countdown follows a failed build as well, but not a cancelled one or one whose job was
    // never started.
    if (shutdown && started && rc != kCancelled) ShutdownCountdownOnTerminal(session.ctx);
    return rc;
  });

  auto* build_usb = app.add_subcommand("build-usb", "build (or add to) a multiboot stick or stick image");
  AddTargetOptions(build_usb, target, true);
  build_usb->add_flag("--shutdown", shutdown, "count down 10 seconds after the build, then power the computer off");
  build_usb->footer(
      std::string(
          "Examples:\n"
          "  velmo-cli build-usb --target /media/$USER/VELMO --yes\n"
          "  velmo-cli build-usb --image ~/stick.img --size 8G --yes --json\n"
          "Ctrl+C cancels: the entry being written is taken back and the stick put back as it was, exit code 130.") +
      "\n\n" + kExitCodesHelp);
  RunInSession(build_usb, globals, run, [&](Session& session) -> int {
    InterruptCancels interrupt(interrupted);
    // Nothing selected: refused before a stick image is made or a stick mounted.
    if (session.selection.SelectedList.empty()) {
      std::cerr << "velmo-cli: " << NothingSelectedText(session.ctx, "USB") << "\n";
      return kFailed;
    }
    // Declared before the volume so that it is destroyed after it.
    std::unique_ptr<TemporaryMount> mount;
    auto volume = OpenTarget(session, target, true, mount);
    if (!volume) return kFailed;
    WindowLock lock;
    BuildRequest request = BuildRequestFor(session);
    // The request only points to the volume. The volume outlives the job, which is destroyed
    // inside RunBuild.
    request.volume = volume.get();
    request.combo_text = volume->Name();
    auto th = StartUsbBuild(session.ctx, request, lock);
    const bool started = th != nullptr;
    int rc = RunBuild(session, globals, std::move(th), BuildSetupFor(session, volume.get()), lock, "build-usb",
                      volume->Name(), interrupt);
    if (shutdown && started && rc != kCancelled) ShutdownCountdownOnTerminal(session.ctx);
    return rc;
  });

  auto* update = app.add_subcommand("update-menu", "write the menus of a stick again from its inventory");
  AddTargetOptions(update, target, false);
  update->footer(std::string("Example:\n  velmo-cli update-menu --target /media/$USER/VELMO") + "\n\n" +
                 kExitCodesHelp);
  RunInSession(update, globals, run, [&](Session& session) -> int {
    std::unique_ptr<TemporaryMount> mount;
    auto volume = OpenTarget(session, target, false, mount);
    if (!volume) return kFailed;
    WindowLock lock;
    // The bool result of UpdateMenuCommand becomes kDone or kFailed.
    return UpdateMenuCommand(session.ctx, BuildSetupFor(session, volume.get()), session.config.marks.MenuUSBEFI, lock)
               ? kDone
               : kFailed;
  });

  auto* uninstall = app.add_subcommand("uninstall", "remove one image from a stick");
  uninstall->add_option("ID", id)->required();
  AddTargetOptions(uninstall, target, false);
  uninstall->footer(
      std::string("Example:\n  velmo-cli uninstall s-lnx-UBU-2404-01 --target /media/$USER/VELMO --yes\n"
                  "Ctrl+C cancels while no file is removed yet: the stick stays as it was, exit code 130;\n"
                  "after the first removal the uninstall is completed.") +
      "\n\n" + kExitCodesHelp);
  RunInSession(uninstall, globals, run, [&](Session& session) -> int {
    InterruptCancels interrupt(interrupted);
    Software* entry = FindEntry(session, id);
    if (!entry) return kFailed;
    std::unique_ptr<TemporaryMount> mount;
    auto volume = OpenTarget(session, target, false, mount);
    if (!volume) return kFailed;
    auto worker = StartUninstall(session.ctx, *entry, volume.get());
    // A null worker with the interrupt flag set means the start's question was interrupted; a null
    // worker without it is a plain failure.
    if (!worker && interrupted) {
      // Ctrl+C at the question: nothing was touched.
      std::cerr << rscancelled.Text() << "\n";
      return kCancelled;
    }
    if (!worker) return kFailed;
    AppContext& ctx = session.ctx;
    WindowLock lock;
    // Held for the whole uninstall; OnDone releases it.
    lock.Lock(true);
    // Makes one callback per destination: a report line goes to AddReport, anything else to the
    // status label. `report` is captured by value, so the two callbacks stay distinct.
    auto text = [&ctx](bool report) {
      return [&ctx, report](const UninstallJob& t) {
        if (report)
          ctx.ui->AddReport(t.StatusText);
        else
          ctx.ui->SetStatusLabel(t.StatusText);
      };
    };
    worker->notify.OnStatus = text(false);
    worker->notify.OnReport = text(true);
    auto setup = BuildSetupFor(session, volume.get());
    // After files are removed, the menus are rewritten with the same setup and lock that
    // update-menu uses.
    worker->notify.OnMenus = [&](const UninstallJob&) {
      UpdateMenuCommand(ctx, setup, session.config.marks.MenuUSBEFI, lock);
    };
    worker->notify.OnDone = [&](const UninstallJob&) { lock.Unlock(); };
    interrupt.Redirect(worker->CancelRequested);
    worker->Execute();
    // Every uninstall that was not cancelled returns kDone.
    return worker->EndedCancelled ? kCancelled : kDone;
  });

  auto* installed = app.add_subcommand("installed", "list the images a stick holds (its inventory)");
  AddTargetOptions(installed, target, false);
  installed->footer(std::string("Example:\n  velmo-cli installed --image ~/stick.img") + "\n\n" + kExitCodesHelp);
  RunInSession(installed, globals, run, [&](Session& session) -> int {
    std::unique_ptr<TemporaryMount> mount;
    auto volume = OpenTarget(session, target, false, mount);
    if (!volume) return kFailed;
    // A damaged inventory stops the command. When only the copy could be read, a warning is
    // printed and the ids are listed from that copy.
    InventoryCheck check = CheckInventory(volume->Root());
    if (check == InventoryCheck::Damaged) {
      std::cerr << "velmo-cli: " << rsinventorylost.Text() << "\n";
      return kFailed;
    }
    if (check == InventoryCheck::CopyUsed)
      std::cerr << "velmo-cli: VELMO/software.xml cannot be read; its copy VELMO/software.xml.back is listed\n";
    // Each line is the id, a tab and the catalogue name, or a placeholder for an id the catalogue
    // lacks.
    for (const auto& one : ReadInstalledIds(volume->Root())) {
      const Software* entry = session.lists.FindAnywhere(one);
      std::cout << one << "\t" << (entry ? entry->Name : std::string("(not in the catalogue)")) << "\n";
    }
    return kDone;
  });
}

VELMO_CLI_COMMANDS(Register);

}  // namespace
}  // namespace velmo::cli
