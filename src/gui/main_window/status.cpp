// MainWindow: reset settings, the settings report, the report pane commands, old logs,
// font sizes, the language, and the build timer with its ProgressText animation.

#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>

#include "app/app_strings.h"
#include "app/context.h"
#include "app/font_size.h"
#include "app/language.h"
#include "app/settings_report.h"
#include "app/settings_strings.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_view.h"
#include "devices/device_session.h"
#include "devices/device_strings.h"
#include "gui/gui_strings.h"
#include "gui/main_window/catalogue_page.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/window_menu_strings.h"
#include "gui/widgets.h"
#include "gui/window_ui.h"
#include "menus/extra_menu.h"

namespace velmo::gui {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
constexpr const char* kDesignedSize = "velmoDesignedSize";
}  // namespace

void MainWindow::MenuFileResetClick() {
  if (build_running_) return;
  AppContext& ctx = session_->ctx;
  // The selection goes with the settings: nothing happens without a Yes.
  if (!ctx.ui->Question(rsmenureset.Text(), rsresetquestion.Text())) return;
  LoadConfigFacts facts;
  facts.drive_chosen = devices_->Chosen() != nullptr;
  session_->config.ResetSettings(ctx, PersonalFilesSize(ExtraIniPath(ctx)), facts);
  session_->links = ReadServiceLinks(ctx);
  UntickAllRows();
  session_->selection.DeselectAll();
  SetFontSize(session_->config.font_size);
  ShowMarks();
  UpdateSpazioISO();
  UpdateCounters();
}

void MainWindow::ShowSettingsReport() {
  AppContext& ctx = session_->ctx;
  SelectedSizes sizes;
  std::int64_t* per_list[kCatalogueLists] = {&sizes.av, &sizes.ut, &sizes.lnx, &sizes.win, &sizes.ext, &sizes.sof};
  for (const auto& clone : session_->selection.SelectedList) {
    for (int list = 0; list < kCatalogueLists; ++list) {
      const SoftwareList& page = *session_->lists.Page(list);
      if (std::any_of(page.begin(), page.end(), [&](const Software& e) { return e.ID == clone.ID; })) {
        *per_list[list] += Selection::ImageSize(clone);
        break;
      }
    }
  }
  sizes.extra_tab_in_use = !session_->lists.extra.empty() || !session_->lists.useful.empty();
  sizes.personal_files = PersonalFilesSize(ExtraIniPath(ctx));
  velmo::ShowSettingsReport(ctx, session_->config.marks.MenuUSBEFI, sizes);
  ShowPage(kTabREP);
}

void MainWindow::creaLogClick() {
  std::vector<std::string> lines;
  for (QTextBlock block = report_->document()->begin(); block.isValid(); block = block.next())
    lines.push_back(block.text().toStdString());
  // An empty pane still holds one empty block; it saves as an empty report.
  if (lines.size() == 1 && lines[0].empty()) lines.clear();
  session_->ctx.log.SaveReport(lines);
  status_bar_->setPanel(kPanelActivity, Q(rslogcreate.Text()));
}

void MainWindow::clearLogClick() { ui_->ClearReport(); }

void MainWindow::MenuFileDeleteLogClick() {
  session_->ctx.log.DeleteAllLogs();
  status_bar_->setPanel(kPanelActivity, Q(rsdeloldlog.Text()));
}

void MainWindow::SetFontSize(std::optional<int> size) {
  font_size_ = size;
  QList<QWidget*> widgets = findChildren<QWidget*>();
  widgets.prepend(this);
  // Every control remembers the size it was designed with, for "Reset": all of them
  // before any changes, as a parent's new font reaches the children at once.
  for (QWidget* widget : widgets)
    if (!widget->property(kDesignedSize).isValid()) widget->setProperty(kDesignedSize, widget->font().pointSizeF());
  for (QWidget* widget : widgets) {
    QFont font = widget->font();
    const double designed = widget->property(kDesignedSize).toDouble();
    if (size || designed > 0) font.setPointSizeF(size ? *size : designed);
    widget->setFont(font);
  }
  for (auto* section : sections_)
    section->view()->verticalHeader()->setDefaultSectionSize(section->view()->fontMetrics().height() + 6);
  status_bar_->setMinimumHeight(status_bar_->fontMetrics().height() + 8);
}

void MainWindow::FontItemClick(int item) { SetFontSize(ApplyFontItem(session_->ctx, static_cast<FontItem>(item))); }

void MainWindow::ChooseLanguage(const std::string& code) {
  const int drive = usb_combo_->currentIndex();
  // " Ready" in the state panel is said in the new language too.
  const bool ready = status_bar_->panel(kPanelState) == Q(rsready.Text());
  LanguageMenu menu = velmo::ChooseLanguage(session_->ctx, code);
  session_->language = menu;
  // Every control shows its texts again in the new language, and nothing else changes:
  // the catalogue is not read again, no control is enabled or disabled, no size moves.
  BuildMenus();
  RetranslateControls();
  LoadHint();
  for (int list = 0; list < kCatalogueLists; ++list) {
    sections_[list]->Retranslate();
    ApplyFilter(list);  // the rows' hints
  }
  if (ready) status_bar_->setPanel(kPanelState, Q(rsready.Text()));
  saved_caption_ = Q(menu.caption);
  setWindowTitle(saved_caption_);
  if (drive >= 0 && drive < usb_combo_->count()) usb_combo_->setCurrentIndex(drive);
}

QString MainWindow::ProgressText() { return QString::fromStdString(animation_.Next()); }

void MainWindow::Timer1Timer() {
  const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - start_time_ms_;
  status_bar_->setPanel(kPanelTime, QTime(0, 0).addMSecs(static_cast<int>(elapsed % 86400000)).toString("HH:mm:ss"));
  status_label_->setText(status_base_ + " " + ProgressText());
  ShowBuildRate();
}

}  // namespace velmo::gui
