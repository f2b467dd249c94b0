// The window's catalogue update: "Check for update", "Force Qix Updates", the request
// at start-up, the answer (on the window's thread) and the banner of banner.ini.

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QUrl>
#include <algorithm>
#include <functional>

#include "app/context.h"
#include "app/resource_string.h"
#include "gui/main_window/main_window.h"
#include "gui/window_ui.h"
#include "updates/process_update.h"
#include "updates/update_command.h"
#include "updates/update_settings.h"
#include "updates/update_strings.h"

namespace velmo::gui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// `BanLabel1`..`BanLabel6`: a label that reports a click.
class ClickLabel : public QLabel {
 public:
  ClickLabel(QWidget* parent, std::function<void()> on_click) : QLabel(parent), on_click_(std::move(on_click)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && on_click_) on_click_();
    QLabel::mousePressEvent(event);
  }

 private:
  std::function<void()> on_click_;
};

QColor ColourOf(const std::string& text, QColor fallback) {
  auto rgb = BannerColour(text);
  return rgb ? QColor::fromRgb(static_cast<QRgb>(*rgb)) : fallback;
}

Qt::Alignment AlignmentOf(const BannerLabel& label) {
  Qt::Alignment horizontal = Qt::AlignLeft;
  if (label.alignment == "taRightJustify") horizontal = Qt::AlignRight;
  if (label.alignment == "taCenter") horizontal = Qt::AlignHCenter;
  Qt::Alignment vertical = Qt::AlignTop;
  if (label.layout == "tlCenter") vertical = Qt::AlignVCenter;
  if (label.layout == "tlBottom") vertical = Qt::AlignBottom;
  return horizontal | vertical;
}

// Without an update server there is nobody to ask: the window says so plainly and
// sends no request. True when that is the case.
bool SaidNoUpdateServer(AppContext& ctx, WindowUi& ui, bool status_label) {
  if (HasUpdateServer(ctx)) return false;
  ctx.log.WriteLog("No update server configured");
  ui.SetStatus(kPanelActivity, rsupdnoserver.Text());
  if (status_label) ui.SetStatusLabel(rsupdnoserver.Text());
  ui.AddReport(rsupdnoserver.Text());
  return true;
}

}  // namespace

QWidget* MainWindow::BuildBanner() {
  banner_ = new QWidget(this);
  banner_->setObjectName("BannerPanel");
  banner_->setAutoFillBackground(true);
  banner_->setFixedHeight(40);
  banner_->hide();
  for (int i = 0; i < 6; ++i) {
    // Labels are placed by the bounds banner.ini gives; a click opens the label's link.
    auto* label = new ClickLabel(banner_, [this, i] { BanLabelClick(i); });
    label->setObjectName(QString("BanLabel%1").arg(i + 1));
    label->hide();
    label->setCursor(Qt::PointingHandCursor);
    label->setTextFormat(Qt::PlainText);
    banner_labels_[i] = label;
  }
  return banner_;
}

void MainWindow::ShowBanner(const BannerSettings& banner) {
  banner_->hide();
  if (!banner.exists) return;
  QPalette palette = banner_->palette();
  palette.setColor(QPalette::Window, ColourOf(banner.background, QColor(0x48, 0x5D, 0x8B)));
  banner_->setPalette(palette);
  int bottom = 0;
  for (int i = 0; i < 6; ++i) {
    const velmo::BannerLabel& b = banner.labels[i];
    QLabel* label = banner_labels_[i];
    label->setGeometry(b.left, b.top, b.width, b.height);
    QFont font = label->font();
    if (b.font_name != "default") font.setFamily(Q(b.font_name));
    font.setPointSize(b.font_height > 0 ? b.font_height : 10);
    font.setBold(b.bold);
    font.setItalic(b.italic);
    font.setUnderline(b.underline);
    label->setFont(font);
    QPalette text = label->palette();
    text.setColor(QPalette::WindowText, ColourOf(b.font_color, Qt::white));
    label->setPalette(text);
    label->setAlignment(AlignmentOf(b));
    label->setText(Q(b.caption));
    banner_links_[i] = b.http;
    label->setVisible(b.visible);
    if (b.visible) bottom = std::max(bottom, b.top + b.height);
  }
  banner_->setFixedHeight(std::max(bottom + 2, 20));
  banner_->setVisible(banner.visible);
}

void MainWindow::BanLabelClick(int label) {
  if (label < 0 || label >= 6) return;
  const std::string address =
      BannerLinkAddress(banner_links_[label], session_->links.link_velmo(), session_->ctx.program_version);
  if (!address.empty()) OpenLink(address);
}

void MainWindow::RunBuildCheck() {
  ShowBanner(BuildCheck(session_->ctx, session_->links, [this](const std::string& url) { OpenLink(url); }));
}

bool MainWindow::StartUpdateRequest() {
  if (update_) return false;
  if (!HasUpdateServer(session_->ctx)) {
    // Nothing to wait for: the build check follows at once.
    session_->ctx.log.WriteLog("No update server configured");
    RunBuildCheck();
    return false;
  }
  const auto& v = session_->lists.versions;
  update_ = std::make_unique<UpdateCheckJob>(
      session_->ctx, std::vector<std::string>{v.derivates, v.antivirus, v.utility, v.linux, v.windows, v.useful});
  // The answer is handled on the window's thread, once the request's thread is done.
  update_->OnUpdateDone = [this](UpdateCheckJob&) {
    QMetaObject::invokeMethod(
        this, [this] { UpdateDone(); }, Qt::QueuedConnection);
  };
  update_->Start();
  return true;
}

void MainWindow::UpdateDone() {
  if (!update_) return;
  update_->Wait();
  std::unique_ptr<UpdateCheckJob> request = std::move(update_);
  AppContext& ctx = session_->ctx;
  const ProcessUpdateResult answer = ProcessUpdate(ctx, request->UpdateFile);
  if (answer.applied) {
    // The catalogue, the lists, the language and the tips as the update left them.
    ChooseLanguage(ctx.settings.ReadString("Settings", "language", "en"));
    refreshListClick();
    FinishAppliedUpdate(ctx);
    ui_->SetStatusLabel(rsupdupdated.Text());
    ShowPage(kTabREP);
    ctx.log.WriteLog("6967 updateVELMO");
  } else if (!request->error.empty()) {
    ui_->AddReport(FormatRs(rsupdfailed, "%s", {request->error},
                            "The update could not be downloaded: " + request->error, &ctx.log));
  }
  if (update_disabled_window_) {
    update_disabled_window_ = false;
    centralWidget()->setEnabled(true);
    menuBar()->setEnabled(true);
  }
  RunBuildCheck();
}

void MainWindow::WaitForUpdate() {
  while (update_) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void MainWindow::MenuHelpUpdateClick() {
  if (update_) return;
  AppContext& ctx = session_->ctx;
  // The report keeps what it holds (a build's report, a search): the answer goes below it.
  ShowPage(kTabREP);
  ui_->SetStatus(kPanelActivity, rsupdcheckforupdate.Text());
  ui_->SetStatusLabel(rsupdcheckforupdate.Text());
  if (SaidNoUpdateServer(ctx, *ui_, true)) return;
  ResetStatusArea();
  // Straight to the server (no ping first): a failed request says why in the report.
  ui_->SetStatus(kPanelActivity, rsupdchecking.Text());
  // "VELMO updated!" and the build check follow the answer.
  StartUpdateRequest();
  ui_->SetStatus(kPanelState, " Ready");
}

void MainWindow::ForceUpdateClick() {
  if (update_) return;
  AppContext& ctx = session_->ctx;
  ui_->ClearReport();
  ui_->SetStatus(kPanelActivity, rsupdforce.Text());
  if (SaidNoUpdateServer(ctx, *ui_, false)) return;
  CreateForceUpdateMarker(ctx);
  ui_->SetStatus(kPanelActivity, rsupdchecking.Text());
  // The window waits for the forced update; it is enabled again when the answer is handled.
  update_disabled_window_ = true;
  centralWidget()->setEnabled(false);
  menuBar()->setEnabled(false);
  StartUpdateRequest();
}

}  // namespace velmo::gui
