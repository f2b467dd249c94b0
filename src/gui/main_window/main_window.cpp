// MainWindow: start-up, activation, the exits, the tool tips, drag and drop.
// The controls are laid out in layout.cpp.

#include "gui/main_window/main_window.h"
#include "gui/main_window/downloader_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <thread>

#include "app/context.h"
#include "app/ping.h"
#include "app/settings_strings.h"
#include "catalogue/catalogue_view.h"
#include "devices/device_session.h"
#include "devices/device_strings.h"
#include "gui/gui_strings.h"
#include "gui/main_window/catalogue_page.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"
#include "menus/extra_menu.h"
#include "shell/startup.h"

namespace velmo::gui {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

MainWindow::MainWindow(const std::filesystem::path& program_folder, QWidget* parent)
    : MainWindow(FolderLayout::Portable(program_folder), parent) {}

MainWindow::MainWindow(FolderLayout folders, QWidget* parent)
    : QMainWindow(parent),
      folders_(std::move(folders)),
      ui_(std::make_unique<WindowUi>()),
      devices_(std::make_unique<DeviceSession>()),
      build_core_(RealBuildCore()) {
  setObjectName("FormMain");
  setWindowTitle(kProgramTitle);
  setAcceptDrops(true);
  designed_font_ = font();
  BuildControls();
  ui_->set_controls({this, status_bar_, status_label_, report_, bar1_, bar2_});
  timer1_ = new QTimer(this);
  timer1_->setInterval(200);
  connect(timer1_, &QTimer::timeout, this, &MainWindow::Timer1Timer);
}

MainWindow::~MainWindow() {
  // A build still running reports to this window: let it end first.
  WaitForBuild();
  StopImageTools();
  WaitForUpdate();
  // Running downloads are stopped; their workers end before the window goes.
  downloads_.reset();
  if (ping_thread_.joinable()) ping_thread_.join();
}

void MainWindow::SetDialogPort(UiPort* port) { ui_->set_dialogs(port); }

bool MainWindow::Start() {
  session_ = std::make_unique<Session>(folders_, *ui_);
  Session& s = *session_;
  s.selection.personal_files_size = [this] { return PersonalFilesSize(ExtraIniPath(session_->ctx)); };
  s.selection.target_free_space = [this]() -> std::optional<std::int64_t> {
    const USB_info* chosen = devices_->Chosen();
    if (!chosen) return std::nullopt;
    return static_cast<std::int64_t>(chosen->FreeSpace);
  };
  devices_->PersonalFilesSize = s.selection.personal_files_size;
  s.selection.persistence_dialog = [this](Software& entry) { ShowSetPersistence(entry); };

  const StartupOutcome outcome = RunStartup(s);
  if (outcome != StartupOutcome::Run) return false;

  // The window's part of the start-up: what LoadConfig mirrored, the language menu, the
  // pages, the download commands, then the first page and the buttons' tips.
  if (s.config.font_size) SetFontSize(s.config.font_size);
  saved_caption_ =
      Q(s.language.caption.empty() ? std::string(kProgramTitle) + " " + s.ctx.program_version : s.language.caption);
  setWindowTitle(saved_caption_);
  // The controls were made before the language was known: their texts in it.
  RetranslateControls();
  BuildMenus();
  WireButtons();
  SetUpDownloads();
  for (int list = 0; list < kCatalogueLists; ++list) TabLoad(list);
  for (int list = 0; list < kCatalogueLists; ++list) TickSelectedRows(list);
  if (num_dl_) num_dl_->setValue(static_cast<int>(s.ctx.settings.ReadInt("Download", "numDL", 3)));
  UpdateCounters();
  UpdateSpazioISO();
  ShowPage(kTabAV);
  LoadHint();
  status_bar_->setPanel(kPanelState, Q(rsready.Text()));
  started_ = true;
  return true;
}

void MainWindow::LoadHint() {
  auto& log = session_->ctx.log;
  log.WriteLog("Start LoadHint");
  auto tip = [this](const QString& name, const std::string& text) {
    auto* button = buttons_.value(name);
    if (!button) return;
    // A button whose command is not in this version says so under its own tip.
    const bool missing = button->property("velmoMissing").toBool();
    button->setToolTip(Q(text) + (missing ? "\n" + Q(rsnotbuilt.Text()) : QString()));
  };
  tip("runDL", rsstartdl.Text());
  if (num_dl_) num_dl_->setToolTip(Q(rsfdownload.Text()));
  tip("ImageSearchBurn", rsburner.Text());
  if (auto* burn = Item("BurnISO")) burn->setToolTip(Q(rsburniso.Text()));
  tip("CDburn", rsburniso.Text());
  side_[kTabEX]->setToolTip(Q(rsextra.Text()));
  tip("searchUSB", rssearchusb.Text());
  tip("ImageTestISO", FormatRs(rstestqemu, "%s", {"ISO"}, "Test ISO with QEMU", &log));
  tip("ImageTestUSB", FormatRs(rstestqemu, "%s", {"USB"}, "Test USB with QEMU", &log));
  tip("creaUSB", FormatRs(rscreatevelmo, "%s", {"USB"}, "Create VELMO USB", &log));
  tip("creaISO", FormatRs(rscreatevelmo, "%s", {"ISO"}, "Create VELMO ISO", &log));
  tip("closeAll", rsexithint.Text());
  const ResourceString* names[] = {&rsantivirus, &rsutility, &rslinux, &rswindows, nullptr, &rsdownload, &rsreport};
  for (int page = 0; page < kPageCount; ++page)
    if (names[page]) side_[page]->setToolTip(Q(names[page]->Text()));
  {
    const std::string choose =
        CheckFormat(rschoosefolder.Text(), "%s", &log) && CheckFormat(rscurrent.Text(), "%s", &log)
            ? FormatText(rschoosefolder.Text(), {"ISO"}) + "\n" + FormatText(rscurrent.Text(), {rspath.Text()}) + "=" +
                  session_->ctx.iso_folder.string()
            : std::string("Choose ISO folder");
    tip("ISOfold", choose);
  }
  for (auto* stop : download_buttons_)
    if (stop->objectName().startsWith("StopDL")) stop->setToolTip(Q(rsstopsingle.Text()));
  tip("Vivireruv", rsopenvelmoweb.Text());
  tip("refreshList", rsrefresh.Text());
  tip("ImageReadSet", rsreadsettings.Text());
  tip("ImageSearchAll", rssearchall.Text());
  log.WriteLog("End LoadHint");
}

void MainWindow::FormActivate() {
  if (!started_) return;
  auto& ctx = session_->ctx;
  ctx.log.WriteLog("FA 1571");
  setWindowTitle(Q(ctx.program_version));
  status_bar_->setPanel(kPanelActivity, Q(rsstarting.Text() + " " + kProgramTitle + " ..."));
  setWindowTitle(saved_caption_);
  status_bar_->setPanel(kPanelActivity, Q(rscheckupdates.Text() + "..."));
  // The Internet check waits for ping: it runs beside the window, which stays usable.
  if (!internet_check_) {
    status_bar_->setPanel(kPanelActivity, "");
    return;
  }
  // The update request of the start-up goes straight to the server (a network may drop
  // ping and carry HTTP); the build check on banner.ini follows its answer. The ping's
  // result is shown for information only.
  if (!startup_update_done_) {
    startup_update_done_ = true;
    StartUpdateRequest();
  }
  if (ping_running_.exchange(true)) return;
  if (ping_thread_.joinable()) ping_thread_.join();
  ping_thread_ = std::thread([this, &ctx] {
    const bool connected = pingTimeout(ctx, 600, true, true);
    QMetaObject::invokeMethod(this, [this, connected] {
      ping_running_ = false;
      status_bar_->setPanel(kPanelActivity,
                            connected ? "Checking Internet connection OK" : "Connection absent or limited!");
    });
  });
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!started_) {
    event->accept();
    return;
  }
  if (build_running_) {
    // The build thread works on the target; leaving now would leave it half written:
    // the build is cancelled (the target put back) first, or the window stays.
    if (!CancelRunningBuild()) {
      event->ignore();
      return;
    }
  } else if (DownloadsRunning()) {
    // The downloads are stopped (their partial files kept for the next start), or the
    // window stays and they go on.
    if (!CancelRunningDownloads()) {
      event->ignore();
      return;
    }
  } else if (!ExitByCloseBox(*session_)) {
    event->ignore();
    return;
  }
  event->accept();
}

void MainWindow::closeAllClick() {
  if (build_running_) {
    if (!CancelRunningBuild()) return;
  } else if (!ExitByCommand(*session_)) {
    return;
  }
  if (downloads_) downloads_->closeThDownload();
  started_ = false;  // the close below asks nothing more
  close();
  quit_(0);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && !build_running_) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  FormDropFiles(files);
}

}  // namespace velmo::gui
