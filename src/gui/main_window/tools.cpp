// MainWindow: the image tools' commands of the File, ISO and QEMU menus. The digests run
// on HashJob threads and QEMU on a thread of its own, so the window stays responsive;
// the integrity test and the burner queries are short and run on the window's thread.
// After a build with "Enable auto shutdown" on, ShutdownDialog counts down (BuildDone).

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMenu>

#include "app/context.h"
#include "devices/device_session.h"
#include "devices/device_strings.h"
#include "devices/device_system.h"
#include "devices/usb_info.h"
#include "gui/dialogs/tools_dialogs.h"
#include "gui/main_window/main_window.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"
#include "tools/burner.h"
#include "tools/hash_commands.h"
#include "tools/hash_job.h"
#include "tools/qemu_test.h"
#include "tools/shutdown.h"
#include "tools/tools_strings.h"

namespace velmo::gui {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// Creates the burner state the first time it is asked for, so every burner command and
// ShowBurnerState can use it without a null check.
BurnerState& MainWindow::Burner() {
  if (!burner_) burner_ = std::make_shared<BurnerState>();
  return *burner_;
}

// The integrity check runs on the window's thread. The wait cursor is the only sign of work until
// it returns.
void MainWindow::ChooseAndCheckIntegrity() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  velmo::ChooseAndCheckIntegrity(session_->ctx);
  QApplication::restoreOverrideCursor();
}

void MainWindow::StartHash(const std::string& first, const std::string& second, bool compare_form) {
  // Finished workers go first; the running ones keep reporting.
  std::erase_if(hashes_, [](const std::shared_ptr<HashJob>& h) { return !h->Running(); });
  auto hash = std::make_shared<HashJob>();
  hash->log = &session_->ctx.log;
  hash->FirstFile = first;
  hash->SecondFile = second;
  hash->ShowCompareForm = compare_form;
  hash->OnHashReport = [this](const std::string& text) { ui_->AddReport(text); };
  // The digests arrive on the job's thread. The window is re-enabled and the modal result dialog
  // shown on the window's thread.
  hash->OnHashDone = [this](const std::string& file, const std::string& md5, const std::string& sha1,
                            const std::string& sha256) {
    ui_->OnWindowThread([&] {
      setEnabled(true);
      HashCompareDialog dialog(session_->ctx, file, md5, sha1, sha256, this);
      dialog.exec();
    });
  };
  // The job is stored before Start, so it is counted as running from the moment its thread exists.
  hashes_.push_back(hash);
  hash->Start();
}

void MainWindow::MenuFileCheckHashClick() {
  auto file = ChooseImageToDigest(session_->ctx);
  if (!file) return;
  ShowPage(kTabREP);
  StartHash(*file, "", false);
}

// Only this command opens the form for typed values, and it leaves the current page as it is. The
// other two switch to the report first.
void MainWindow::MenuFileCompHashTextClick() {
  auto file = ChooseImageToCheck(session_->ctx);
  if (!file) return;
  StartHash(*file, "", true);
}

void MainWindow::MenuFileCompHashFileClick() {
  auto files = ChooseImagesToCompare(session_->ctx);
  if (!files) return;
  ShowPage(kTabREP);
  StartHash(files->first, files->second, false);
}

bool MainWindow::ImageToolsRunning() const {
  if (qemu_running_) return true;
  for (const auto& h : hashes_)
    if (h->Running()) return true;
  // A burn counts only while a job object exists and its flag is still set.
  return burned_ && burned_running_;
}

// Events are pumped in slices of up to 50 ms. The flags for QEMU and the burner are cleared only
// by queued calls on this thread, so a blocking wait would never see them fall.
void MainWindow::WaitForImageTools() {
  while (ImageToolsRunning())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  if (qemu_thread_.joinable()) qemu_thread_.join();
  hashes_.clear();
  if (burned_) burned_->Wait();
}

void MainWindow::StopImageTools() {
  // The hashes and QEMU get a cancel request. A running burn has none and is waited for to its
  // end.
  for (const auto& h : hashes_) h->Cancel();
  qemu_cancel_ = true;
  WaitForImageTools();
}

void MainWindow::RunQemu(std::function<QemuOutcome(AppContext&, const QemuRunOptions&)> test, bool uefi) {
  // Only one QEMU test at a time. A finished thread still has to be joined before it is assigned
  // again, because assigning to a joinable std::thread terminates the program.
  if (qemu_running_) return;
  if (qemu_thread_.joinable()) qemu_thread_.join();
  qemu_running_ = true;
  qemu_cancel_ = false;
  // All four test items are disabled at once, since the UEFI and BIOS variants share the one
  // thread.
  for (const char* name : {"MenuTestUSB", "MenuTestISO", "MenuTestUSBUEFI", "MenuTestISOUEFI"})
    if (QAction* item = Item(name)) item->setEnabled(false);
  qemu_thread_ = std::thread([this, test = std::move(test), uefi] {
    QemuRunOptions options;
    options.uefi = uefi;
    options.cancel = &qemu_cancel_;
    // The outcome of the test is discarded. The test reports through the context and stops early
    // when qemu_cancel_ is set.
    test(session_->ctx, options);
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The worker posts this call just before it returns, so the join here waits at most for
          // it to finish.
          if (qemu_thread_.joinable()) qemu_thread_.join();
          qemu_running_ = false;
          for (const char* name : {"MenuTestISO", "MenuTestISOUEFI"})
            if (QAction* item = Item(name)) item->setEnabled(true);
          if (QAction* item = Item("MenuTestUSBUEFI")) item->setEnabled(true);
          ShowLock();  // MenuTestUSB follows the lock
        },
        Qt::QueuedConnection);
  });
}

void MainWindow::MenuTestUSBClick(bool uefi) {
  const USB_info* chosen = devices_->Chosen();
  // With no chosen stick, or one without a disk device, the user is warned, the state panel goes
  // back to ready, and only the item for the requested mode is disabled.
  if (!chosen || chosen->DiskDevice.empty()) {
    ui_->Message(MessageKind::Warning, "Warning!", rsnousbconnected.Text());
    status_bar_->setPanel(kPanelState, Q(rsready.Text()));
    if (QAction* item = Item(uefi ? "MenuTestUSBUEFI" : "MenuTestUSB")) item->setEnabled(false);
    return;
  }
  // The disk name and the device system are captured by value, so the QEMU thread never reads
  // devices_ while the window may change it.
  const std::string disk = chosen->DiskDevice;
  // QEMU runs as this user and gets the disk open: from this process or from velmo-helper.
  const DeviceSystem system = devices_->system();
  RunQemu([disk, system](AppContext& c, const QemuRunOptions& o) { return TestStickInQemu(c, system, disk, o); }, uefi);
}

void MainWindow::MenuTestISOClick(bool uefi) {
  auto iso = ChooseIsoToTest(session_->ctx);
  if (!iso) return;
  const std::string file = *iso;
  RunQemu([file](AppContext& c, const QemuRunOptions& o) { return TestIsoInQemu(c, file, o); }, uefi);
}

void MainWindow::ShowVirtualDiskMarks() {
  Config& config = session_->config;
  // Does nothing unless the stored setting is true. A false setting never clears marks that are
  // already set.
  if (!session_->ctx.settings.ReadBool("Qemu", "EnableVHD", false)) return;
  config.vhd_enabled = true;
  config.use_vhd_enabled = true;
  config.marks.MenuQEMUEnVHD = true;
  ShowMarks();
}

void MainWindow::MenuQEMUSetVHDClick() {
  AppContext& ctx = session_->ctx;
  auto file = ui_->ChooseFile(rschoosevhd.Text(), ctx.program_folder.string(), rsvhdfilter.Text());
  if (!file) return;
  ctx.settings.WriteString("Qemu", "PositionVirtualHD", *file);
  // The item shows the disk as enabled: the setting says the same, or the test would
  // run without the disk the menu shows.
  ctx.settings.WriteBool("Qemu", "EnableVHD", true);
  ShowVirtualDiskMarks();
}

void MainWindow::MenuQEMUBuildVHDClick() {
  DiskImageDialog dialog(session_->ctx, this);
  dialog.exec();
  // The dialog's result is not checked. The marks follow whatever setting it left behind.
  setEnabled(true);
  ShowVirtualDiskMarks();
}

// ---- Burner

void MainWindow::ShowBurnerState() {
  const BurnerState& s = Burner();
  // While a burn runs, every burner item and both buttons are disabled. When idle, three items
  // follow what the last search or media read found, and searching is always allowed.
  const bool idle = !burned_running_;
  auto set = [this](const char* name, bool on) {
    if (QAction* item = Item(name)) item->setEnabled(on);
  };
  set("MediaInfo", idle && s.MediaInfo);
  set("eraseDisk", idle && s.eraseDisk);
  set("BurnISO", idle && s.BurnISO);
  set("searchBurn", idle);
  if (auto* button = buttons_.value("CDburn")) button->setEnabled(idle && s.BurnISO);
  if (auto* button = buttons_.value("ImageSearchBurn")) button->setEnabled(idle);
}

void MainWindow::searchBurnerClick() {
  if (burned_running_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SearchBurner(session_->ctx, Burner());
  QApplication::restoreOverrideCursor();
  ShowBurnerState();
}

void MainWindow::MediaInfoClick() {
  // Reading media info needs a burner that a search has already found.
  if (burned_running_ || Burner().BurnerDevice.empty()) return;
  ReadMediaInfo(session_->ctx, Burner());
  ShowBurnerState();
}

void MainWindow::StartBurn(const std::string& mode, const std::string& iso) {
  // Waits for any earlier burn before replacing burned_. The detached thread below holds its own
  // reference, so the job lives until Execute returns.
  if (burned_) burned_->Wait();
  burned_ = std::make_shared<BurnJob>(session_->ctx);
  BurnJob& th = *burned_;
  const BurnerState& s = Burner();
  th.BurnMode = mode;
  th.IsoPath = iso;
  th.VendorText = s.VendorBR;
  th.ModelText = s.ModelBR;
  th.BurnerDevice = s.BurnerDevice;
  th.MediaClass = s.MediaClass;
  // Takes the speed from the first entry of ComboVelox, cut before " X": "8 X" gives "8". If " X"
  // is missing, find returns npos and the whole text is used. If the list is empty, SpeedValue
  // stays unset.
  if (!s.ComboVelox.empty()) th.SpeedValue = s.ComboVelox.front().substr(0, s.ComboVelox.front().find(" X"));
  th.OnBurnReport = [this](const std::string& text) { ui_->AddReport(text); };
  th.OnBurnStatus = [this](const std::string& text) { ui_->SetStatusLabel(text); };
  th.OnBurnPanel = [this](const std::string& text) { ui_->SetStatus(kPanelActivity, text); };
  // After a burn, erase and burn stay off and the speeds are cleared until the media is read
  // again. After an erase, the media is read again at once.
  th.OnBurned = [this] {
    ui_->OnWindowThread([this] {
      Burner().eraseDisk = Burner().BurnISO = false;
      Burner().ComboVelox.clear();
    });
  };
  th.OnErased = [this] { ui_->OnWindowThread([this] { ReadMediaInfo(session_->ctx, Burner()); }); };
  // Set before the thread starts, so ShowBurnerState disables the items straight away and a second
  // click returns early.
  burned_running_ = true;
  ShowBurnerState();
  std::thread([this, keep = burned_] {
    keep->Execute();
    QMetaObject::invokeMethod(
        this,
        [this] {
          burned_running_ = false;
          ShowBurnerState();
        },
        Qt::QueuedConnection);
  }).detach();
}

void MainWindow::BurnISOClick() {
  if (burned_running_ || !Burner().BurnISO) return;
  AppContext& ctx = session_->ctx;
  const std::filesystem::path folder = TestIsoFolder(ctx);
  auto iso = ui_->ChooseFile(rsloadiso.Text(), folder.string(), "Image Disk|*.iso");
  if (!iso) return;
  const std::filesystem::path parent = std::filesystem::path(*iso).parent_path();
  // A folder other than the test ISO folder is remembered under ISO/ISO_VELMO for the next choice.
  if (parent != folder) ctx.settings.WriteString("ISO", "ISO_VELMO", parent.string());
  StartBurn("burn", *iso);
}

void MainWindow::eraseDiskClick() {
  if (burned_running_ || !Burner().eraseDisk) return;
  StartBurn("erase", "");
}

// ---- Shutdown

void MainWindow::ShutdownAfterBuild(bool usb_build) {
  // ShutdownWanted decides from the settings and from whether the build went to a stick. The modal
  // dialog then runs the countdown.
  if (!ShutdownWanted(session_->ctx, usb_build)) return;
  ShutdownDialog dialog(session_->ctx, this);
  dialog.exec();
}

}  // namespace velmo::gui
