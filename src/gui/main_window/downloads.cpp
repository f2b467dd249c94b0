// The window's side of the downloads: the queue over the session, the Downloader page,
// the download offer of a tick, "Verify all link" and "Delete old images".

#include <QDesktopServices>
#include <QUrl>

#include "downloads/download_queue.h"
#include "downloads/download_strings.h"
#include "gui/main_window/downloader_page.h"
#include "gui/main_window/main_window.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"

namespace velmo::gui {

void MainWindow::SetUpDownloads() {
  Session& s = *session_;
  dl_dispatcher_ = std::make_unique<WindowDispatcher>(*ui_);
  downloads_ = std::make_unique<DownloadQueue>(s.ctx, s.lists, *dl_dispatcher_);
  DownloadQueue& q = *downloads_;
  q.on_changed = [this] {
    session_->downloads_done = downloads_->DownloadsDone();
    session_->downloads_total = downloads_->DownloadsTotal;
    if (downloader_) downloader_->Refresh();
    if (auto* run = buttons_.value("runDL")) run->setEnabled(downloads_->Buttons.runDL);
    ShowCancelButton();
  };
  q.on_show_page = [this] { ShowPage(kTabDL); };
  q.open_link = [](const std::string& link) { QDesktopServices::openUrl(QUrl(QString::fromStdString(link))); };
  q.on_attached = [this](const Software& entry) {
    for (int list = 0; list < CatalogueLists::kPages; ++list)
      for (const Software& e : *session_->lists.Page(list))
        if (e.ID == entry.ID) {
          TabLoad(list);
          TickSelectedRows(list);
        }
  };
  // Ticking an entry without an image offers its download.
  s.selection.offer_download = [this](Software& entry) { downloads_->RequestDownload(entry, true); };
  downloader_->Bind(&q);
  q.LoadQueueFile(q.DList());
  if (!q.ListDownload.empty()) {
    q.Buttons.startDL = q.Buttons.runDL = q.Buttons.clearDL = true;
    downloader_->Refresh();
  }
  if (auto* run = buttons_.value("runDL")) run->setEnabled(q.Buttons.runDL);
}

bool MainWindow::DownloadsRunning() const { return downloads_ && downloads_->Running(); }

bool MainWindow::CancelRunningDownloads() {
  if (!DownloadsRunning()) return true;
  if (!session_->ctx.ui->Question(kProgramTitle, rscanceldownloadsq.Text())) return false;
  // They may have ended while the question was up.
  if (DownloadsRunning()) CancelBuildClick();
  return !DownloadsRunning();
}

void MainWindow::MenuDownVerifyLinkClick() {
  ShowPage(kTabREP);
  ResetStatusArea();
  ui_->SetStatus(kPanelActivity, rscheckstatuslink.Text());
  ui_->ClearReport();
  ui_->SetStatusLabel("");
  // No ping first: each link check asks its server and the report says why one failed.
  auto& l = session_->lists;
  LinkCheckDialog form(session_->ctx, *dl_dispatcher_,
                       {{"Antivirus", &l.antivirus},
                        {"Utility", &l.utility},
                        {"Linux", &l.linux},
                        {"Useful Softwares", &l.useful},
                        {"Extra", &l.extra}},
                       this);
  // Modal: the main window takes no input while the check runs.
  form.exec();
}

void MainWindow::MenuFileDeleteOLDImClick() { DeleteOldImages(session_->ctx); }

}  // namespace velmo::gui
