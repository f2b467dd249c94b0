#pragma once
// The main window, MainWindow. It owns the core session (catalogue lists, selection,
// settings state), the target devices and the build thread, and shows what the core
// reports through its UiPort. The handlers keep the names the program always used
// (ItemChecked, setISOfolder, refreshListClick, ...); they are public so that tests can
// drive the window the way a person would.
//
// The implementation is split by responsibility, in gui/main_window/: main_window.cpp
// (start-up, activation, exits, tool tips, drag and drop), layout.cpp (the controls and
// their layout), menus.cpp (the menu bar), commands.cpp (the commands behind the menu
// items and small buttons, the target drive), lists.cpp (pages, rows, filters, counters,
// search, Refresh), selection.cpp (ticks, images, selection lists), popup.cpp (the lists'
// pop-up menus, renaming), status.cpp (settings reset and report, report pane, timer,
// fonts, language), build.cpp (the build commands and the window lock), target.cpp
// ("Update menu", uninstall), usb.cpp (format, repair, quillon, blacklist), update.cpp
// (catalogue updates, banner), downloads.cpp (the download queue), entries.cpp (the
// person's own entries) and tools.cpp (hashes, QEMU, burning, shutdown).
// catalogue_page.h and downloader_page.h are the widgets of the pages.

#include <QCoreApplication>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "builder/build_job.h"
#include "builder/build_meter.h"
#include "builder/media/build_commands.h"
#include "builder/media/uninstall.h"
#include "builder/stick/target_volume.h"
#include "devices/target_commands.h"
#include "gui/progress_text.h"
#include "shell/session.h"
#include "updates/banner.h"
#include "updates/update_request.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;

namespace velmo {
class DeviceSession;
class DownloadQueue;
struct USB_info;
class HashJob;
class BurnJob;
struct BurnerState;
struct QemuOutcome;
struct QemuRunOptions;
}  // namespace velmo

namespace velmo::gui {

class DownloaderPage;
class ListSection;
class PanelStatusBar;
class PictureButton;
class TextProgressBar;
class WindowDispatcher;
class WindowUi;

// What the window needs of the build core: the two commands up to the thread (checks,
// questions, self-tests, the lock, the report header, the thread's lists; nothing when
// the command ends there), the thread body, and the end handlers the window runs when
// the thread reports its end. RealBuildCore() is the program's own; tests give theirs.
struct BuildCore {
  using Command = std::function<std::unique_ptr<BuildJob>(AppContext&, const BuildRequest&, WindowLock&)>;
  using EndHandler = std::function<void(AppContext&, const BuildJob&, WindowLock&)>;
  Command usb, iso;
  std::function<void(BuildJob&, const BuildSetup&)> execute;
  EndHandler usb_done, iso_done, fat32_abort;
  bool available() const { return usb && iso && execute && usb_done && iso_done && fat32_abort; }
};
BuildCore RealBuildCore();

// The pages of PageControl, in their order.
enum Page : int { kTabAV = 0, kTabUT, kTabLNX, kTabWIN, kTabEX, kTabDL, kTabREP, kPageCount };

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // The files where `folders` says (app/folder_layout.h); a path is a portable program folder.
  explicit MainWindow(FolderLayout folders, QWidget* parent = nullptr);
  explicit MainWindow(const std::filesystem::path& program_folder, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Boxes and dialogs through another port (tests, unattended runs); call before Start.
  void SetDialogPort(UiPort* port);
  // The Internet check on activation pings a host on the network; tests turn it off.
  void SetInternetCheck(bool on) { internet_check_ = on; }
  // What ends the program (the Exit command, an undecipherable catalogue on Refresh);
  // QCoreApplication::exit by default. Tests record the code instead.
  void SetQuit(std::function<void(int)> quit) { quit_ = std::move(quit); }
  // The start-up sequence with this window's port. False when the program must end (the
  // message has been shown).
  bool Start();

  // ---- What tests and the rest of the window look at.
  Session& session() { return *session_; }
  WindowUi& ui() { return *ui_; }
  DeviceSession& devices() { return *devices_; }
  ListSection* Section(int list) const { return sections_[list]; }
  int CurrentPage() const;
  PictureButton* SideButton(int page) const { return side_[page]; }
  QLabel* SpazioISO() const { return spazio_iso_; }
  QLabel* StatusLabel() const { return status_label_; }
  PanelStatusBar* StatusBar1() const { return status_bar_; }
  QPlainTextEdit* ReportEdit() const { return report_; }
  TextProgressBar* ProgressBar(int bar) const;
  QComboBox* USBCombo() const { return usb_combo_; }
  QLineEdit* TextSearchAll() const { return search_all_; }
  // A menu item (or button action) by its name ("MenuFileSelectAll").
  QAction* Item(const QString& name) const { return items_.value(name); }
  bool BuildRunning() const { return build_running_; }
  // The Cancel button beside the bars (shown while a build, an uninstall, a format or
  // downloads run) and the target stick in the top row.
  QPushButton* CancelButton() const { return cancel_build_; }
  QLabel* TargetLabel() const { return target_label_; }
  // Cancel pressed: the running build stops and puts its target back; a running uninstall
  // stops while it has removed nothing; a format stops while the stick is unwritten;
  // with none of them, the running downloads stop (their partial files kept).
  void CancelBuildClick();

  // ---- Pages and lists (lists.cpp).
  void ShowPage(int page);  // ImageAVClick ... ImageREPClick
  void TabLoad(int list);
  void ApplyFilter(int list);
  void CategoryChanged(int list, const QString& typed);
  void ChangeNSelect(int list, int count);
  void UpdateCounters();
  void ImageSearchAllClick();
  void refreshListClick();
  void ResetStatusArea();
  Software* EntryOf(int list, int row);

  // ---- Selection (selection.cpp; the pop-up menu and renaming in popup.cpp).
  void ItemChecked(int list, int row, bool checked);
  void UpdateSpazioISO();
  void setISOfolder(int list, int row);
  void removeISOfolder(int list, int row);
  void FormDropFiles(const std::vector<std::string>& files);
  void ListDblClick(int list, int row, int column);
  void ShowPopup(int list, int row, const QPoint& where);
  void MenuFileSelectAllClick();
  void MenuFileDeselectClick();
  void MenuFileSaveListClick();
  void MenuFileLoadListClick();
  void openChangeName(const std::string& mode, int list, int row);

  // ---- Settings, report, status (status.cpp).
  void MenuFileResetClick();
  void ShowSettingsReport();
  void creaLogClick();
  void clearLogClick();
  void MenuFileDeleteLogClick();
  void SetFontSize(std::optional<int> size);
  void FontItemClick(int item);
  void ChooseLanguage(const std::string& code);
  void Timer1Timer();
  QString ProgressText();

  // ---- Exits, tool tips, activation (main_window.cpp).
  void closeAllClick();
  void LoadHint();
  void FormActivate();

  // ---- Builds (build.cpp; "Update menu" and the uninstall in target.cpp).
  // The build core; without one the build commands stay disabled.
  void SetBuildCore(BuildCore core);
  void StartUsbBuild();
  void StartIsoBuild();
  void MenuUSBUpdateMenuClick();
  // The uninstall of a row's image from the chosen stick (asks first).
  void UninstallEntry(int list, int row);
  // Waits (running the window's events) until the build thread has ended.
  void WaitForBuild();
  const WindowLock& Lock() const { return lock_; }

  // ---- The USB menu's commands on the chosen stick (usb.cpp). Format and the
  // boot-sector repair run on the worker thread under the window lock; WaitForBuild
  // waits for them too.
  void FormatStick();
  void FixBootSector();
  void FixOldQuillon();
  // The persistence size dialog for a ticked entry, and formatting a persistence file.
  void ShowSetPersistence(Software& entry);
  void MenuUSBFormatPersClick();
  void ToggleQuillon();
  void EditBlacklist();
  // What the last format or repair ended with.
  const std::optional<CommandResult>& LastDeviceResult() const { return device_result_; }

  // ---- Catalogue updates and the banner (update.cpp). The request runs on
  // its own thread; its answer is handled on the window's thread.
  void MenuHelpUpdateClick();
  void ForceUpdateClick();
  void BanLabelClick(int label);
  bool UpdateRunning() const { return update_ != nullptr; }
  // Waits (running the window's events) until the update request has been handled.
  void WaitForUpdate();
  QWidget* BannerPanel() const { return banner_; }
  QLabel* BannerLabel(int label) const { return banner_labels_[label]; }
  // ---- Downloads (downloads.cpp).
  DownloadQueue* Downloads() const { return downloads_.get(); }
  DownloaderPage* Downloader() const { return downloader_; }
  void MenuDownVerifyLinkClick();
  void MenuFileDeleteOLDImClick();

  // ---- The Extra menu (menus.cpp).
  void MenuExtraAddItemMenuClick();

  // ---- The person's own entries (entries.cpp): the dialogs, then the page
  // they concern read again from its file.
  void EXAddClick();
  void PopupModifyExtraClick(int row);
  void WINAddClick();
  void SOFTENGAddClick();
  void PopupDeleteClick(int list, int row);
  void ReloadUserPage(int list);

  // ---- Image tools (tools.cpp): hashes, the QEMU test, burning, shutdown.
  void ChooseAndCheckIntegrity();
  void MenuFileCheckHashClick();
  void MenuFileCompHashTextClick();
  void MenuFileCompHashFileClick();
  void MenuTestUSBClick(bool uefi = false);
  void MenuTestISOClick(bool uefi = false);
  void MenuQEMUSetVHDClick();
  void MenuQEMUBuildVHDClick();
  void searchBurnerClick();
  void MediaInfoClick();
  void BurnISOClick();
  void eraseDiskClick();
  // ShutdownDialog after a build when "Enable auto shutdown" of its menu is on.
  void ShutdownAfterBuild(bool usb_build);
  bool ImageToolsRunning() const;
  // Runs the window's events until the digests, QEMU and a burn have ended.
  void WaitForImageTools();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Construction (layout.cpp; WireButtons in commands.cpp, BuildBanner in update.cpp).
  void BuildControls();
  QWidget* BuildSideColumn();
  QWidget* BuildTopRow();
  QWidget* BuildRightColumn();
  QWidget* BuildCataloguePage(int page);
  QWidget* BuildExtraPage();
  QWidget* BuildDownloadPage();
  QWidget* BuildReportPage();
  QWidget* BuildStatusArea();
  QWidget* BuildBanner();
  void ConnectSection(ListSection* section);
  // The captions of the controls in the current language.
  void RetranslateControls();
  // The buttons' commands (once, at start-up).
  void WireButtons();
  PictureButton* SmallButton(const QString& name, int picture);

  // Menus (menus.cpp), and the commands and build steps behind them (commands.cpp,
  // build.cpp, target.cpp, usb.cpp, downloads.cpp, selection.cpp).
  void BuildMenus();
  void ShowMarks();
  void ToggleItem(const char* name);
  QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, std::function<void()> handler);
  QAction* AddCheck(QMenu* menu, const QString& name, const QString& caption, std::function<void()> handler);
  QAction* AddMissing(QMenu* menu, const QString& name, const QString& caption);
  void BuildLanguageMenu();
  void BuildExtraMenu();
  void EnableBuildCommands();
  void ChooseIsoFolderClick();
  void OpenFolder(const std::string& folder);
  void OpenSitePage(const std::string& page);
  void MenuFileCheckFunctClick();
  void MenuFileDeleteTempClick();
  void SearchSticks();
  void USBComboChange(int index);
  void MarkInstalled(const USB_info* target);
  std::unique_ptr<TargetVolume> OpenChosenVolume();
  BuildRequest RequestForBuild();
  // The window's controls as the lock says.
  void ShowLock();
  void RunBuild(std::unique_ptr<BuildJob> th, std::unique_ptr<TargetVolume> volume);
  void BindBuildNotifications(BuildJob& th);
  void BuildEnded();
  void BuildDone(const BuildJob& th, const BuildCore::EndHandler& handler);
  void SpaceUsed(std::int64_t bytes);
  void OpenLink(const std::string& address);
  void ShowInformation();
  void ShowInsertText(const std::string& mode);
  void ShowVga();
  void DriveChanged();
  void ShowDriveFields();
  // The target stick as the top row shows it, from the start.
  void ShowTarget();
  // Asks (close box, Exit) whether a running build or uninstall is to be cancelled; on Yes cancels it
  // and waits for its end. True when no build runs any more.
  bool CancelRunningBuild();
  // The Cancel button as the running work needs it.
  void ShowCancelButton();
  // Downloads run in the queue's slots.
  bool DownloadsRunning() const;
  // Asks (close box) whether the running downloads are to be cancelled; on Yes cancels
  // them. True when none runs any more.
  bool CancelRunningDownloads();
  // Runs a command on a copy of the device session on the worker thread, with the window
  // locked as for a USB build; the copy replaces the window's session at the end.
  // `cancel`: the command can be cancelled (the format); the Cancel button shows.
  using DeviceCommand = std::function<CommandResult(AppContext&, DeviceSession&)>;
  void RunDeviceCommand(DeviceCommand command, std::shared_ptr<FormatCancel> cancel = nullptr);
  void DeviceCommandEnded(const std::shared_ptr<DeviceSession>& work, const CommandResult& result);

  // Image tools (tools.cpp).
  void StartHash(const std::string& first, const std::string& second, bool compare_form);
  void RunQemu(std::function<QemuOutcome(AppContext&, const QemuRunOptions&)> test, bool uefi);
  void ShowVirtualDiskMarks();
  BurnerState& Burner();
  void ShowBurnerState();
  void StartBurn(const std::string& mode, const std::string& iso);
  void StopImageTools();
  // Updates (update.cpp).
  bool StartUpdateRequest();
  void UpdateDone();
  void RunBuildCheck();
  void ShowBanner(const BannerSettings& banner);

  // Selection helpers (selection.cpp; TickSelectedRows in lists.cpp).
  void UntickAllRows();
  void TickSelectedRows(int list);
  void RefreshRowsOf(const std::string& id);

  FolderLayout folders_;
  std::unique_ptr<WindowUi> ui_;
  std::unique_ptr<Session> session_;
  // The download queue over the session (downloads.cpp).
  void SetUpDownloads();
  DownloaderPage* downloader_ = nullptr;
  std::unique_ptr<WindowDispatcher> dl_dispatcher_;
  std::unique_ptr<DownloadQueue> downloads_;
  std::unique_ptr<DeviceSession> devices_;
  bool started_ = false;

  // Controls.
  QStackedWidget* pages_ = nullptr;  // PageControl
  std::array<PictureButton*, kPageCount> side_{};
  std::array<ListSection*, 6> sections_{};
  QMap<QString, QAction*> items_;
  QMap<QString, PictureButton*> buttons_;
  QMenu* language_menu_ = nullptr;
  QMenu* usb_menu_ = nullptr;
  QMenu* help_menu_ = nullptr;
  QMenu* extra_menu_ = nullptr;
  QLabel* spazio_iso_ = nullptr;
  QLabel* spazio_caption_ = nullptr;
  QLabel* status_label_ = nullptr;
  PanelStatusBar* status_bar_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  TextProgressBar* bar1_ = nullptr;       // ProgressBarF1C
  TextProgressBar* bar2_ = nullptr;       // ProgressBarF2C
  TextProgressBar* usb_space_ = nullptr;  // SpazioUSBProgress
  QComboBox* usb_combo_ = nullptr;
  QLineEdit* search_all_ = nullptr;
  QLabel* useful_caption_ = nullptr;
  QLabel* drive_group_ = nullptr;  // LabelGroupUSB
  std::array<QLineEdit*, 6> drive_fields_{};
  std::array<QLabel*, 6> drive_labels_{};
  QSpinBox* num_dl_ = nullptr;
  std::vector<QPushButton*> download_buttons_;
  QPushButton* clear_report_ = nullptr;
  QPushButton* cancel_build_ = nullptr;  // btnCancelBuild
  QLabel* target_label_ = nullptr;       // LabelTarget

  // State.
  QTimer* timer1_ = nullptr;
  ProgressAnimation animation_;
  std::int64_t start_time_ms_ = 0;  // StartTime
  // The speed of the running build and its time left, on bar 2's text: the bytes it has
  // written and still has to write, as its last notification gave them.
  TransferRate build_rate_;
  std::int64_t build_written_ = 0;
  std::int64_t build_remaining_ = 0;
  void ShowBuildRate();
  QString status_base_;    // the Status label's text before the animation
  QString saved_caption_;  // SavedCaption
  std::optional<int> font_size_;
  QFont designed_font_;
  bool build_running_ = false;
  BuildCore build_core_;
  WindowLock lock_;
  std::unique_ptr<BuildJob> build_;
  std::unique_ptr<TargetVolume> build_volume_;
  std::unique_ptr<UninstallJob> uninstall_;
  std::thread build_thread_;
  std::optional<CommandResult> device_result_;
  std::shared_ptr<FormatCancel> format_cancel_;  // the running format's
  std::atomic<bool> ping_running_{false};
  bool internet_check_ = true;
  std::function<void(int)> quit_ = [](int code) { QCoreApplication::exit(code); };
  std::thread ping_thread_;
  // Image tools.
  std::vector<std::shared_ptr<HashJob>> hashes_;
  std::thread qemu_thread_;
  std::atomic<bool> qemu_running_{false};
  std::atomic<bool> qemu_cancel_{false};
  std::shared_ptr<BurnerState> burner_;
  std::shared_ptr<BurnJob> burned_;
  std::atomic<bool> burned_running_{false};
  std::unique_ptr<UpdateCheckJob> update_;  // the running request
  bool startup_update_done_ = false;        // the start-up request runs once
  bool update_disabled_window_ = false;
  QWidget* banner_ = nullptr;
  std::array<QLabel*, 6> banner_labels_{};
  std::array<std::string, 6> banner_links_{};
  // The pop-up target row.
  int popup_list_ = -1;
  int popup_row_ = -1;
};

}  // namespace velmo::gui
