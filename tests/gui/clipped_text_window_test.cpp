// No text cut off: every visible label and button of the main window (at 1366x768) and
// of the dialogs has room for its text, measured with its own font, at 100 % and, in a
// second run of this program under QT_SCALE_FACTOR=1.5, at 150 %.

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <memory>

#include "catalogue/user_entry_forms.h"
#include "gui/dialogs/extra_item_dialog.h"
#include "gui/dialogs/general_dialogs.h"
#include "gui/dialogs/persistence_dialog.h"
#include "gui/dialogs/tools_dialogs.h"
#include "gui/dialogs/user_entry_dialogs.h"
#include "platform/process.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

// The text as drawn: rich text as its plain form, a mnemonic's "&" left out.
QString Drawn(const QString& text, bool rich) {
  if (rich) {
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
  }
  QString plain = text;
  plain.replace("&&", QString(QChar(0x1)));
  plain.remove('&');
  plain.replace(QChar(0x1), '&');
  return plain;
}

int Widest(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// "name: text (needs N, has M)" for every visible label or button of `top` whose text
// does not fit its width; `measured` counts the texts measured.
QStringList Clipped(QWidget* top, int& measured) {
  QStringList clipped;
  auto name = [](QWidget* w, const QString& text) {
    return QString("%1 %2 \"%3\"").arg(w->metaObject()->className(), w->objectName(), text);
  };
  for (QLabel* label : top->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(top) || label->wordWrap() || label->text().isEmpty()) continue;
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    const QString text = Drawn(label->text(), rich);
    const int needs = Widest(label->fontMetrics(), text);
    const int has = label->contentsRect().width() - 2 * label->margin();
    ++measured;
    if (needs > has) clipped << name(label, text) + QString(" (needs %1, has %2)").arg(needs).arg(has);
  }
  for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(top) || button->text().isEmpty()) continue;
    const QString text = Drawn(button->text(), false);
    int needs = Widest(button->fontMetrics(), text);
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
      // The box or circle and the gap before the text come first.
      needs += button->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
               button->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
    } else if (!button->icon().isNull()) {
      needs += button->iconSize().width() + 4;
    }
    const int has = qobject_cast<QPushButton*>(button) ? button->width() - 4 : button->width();
    ++measured;
    if (needs > has) clipped << name(button, text) + QString(" (needs %1, has %2)").arg(needs).arg(has);
  }
  for (QGroupBox* group : top->findChildren<QGroupBox*>()) {
    if (!group->isVisibleTo(top) || group->title().isEmpty()) continue;
    const int needs = Widest(group->fontMetrics(), Drawn(group->title(), false));
    ++measured;
    if (needs > group->width()) clipped << name(group, group->title()) + QString(" (needs %1)").arg(needs);
  }
  return clipped;
}

QStringList ClippedWhenShown(QWidget* widget, int& measured) {
  widget->show();
  QCoreApplication::processEvents();
  QStringList clipped = Clipped(widget, measured);
  widget->hide();
  return clipped;
}

// Runs at the scale this program was started with (100 % under CTest).
TEST_F(WindowTest, TextFitsAtThisScale) {
  window->resize(1366, 768);
  window->show();
  QCoreApplication::processEvents();
  // Every page of the window, with its own controls.
  int measured = 0;
  for (int page = 0; page < kPageCount; ++page) {
    window->ShowPage(page);
    QCoreApplication::processEvents();
    EXPECT_EQ(Clipped(window.get(), measured), QStringList()) << "page " << page;
  }
  // The target, the status texts, the bars' labels and each page's own.
  EXPECT_GT(measured, 7 * 5);
  // The bars' Cancel button is visible only during a build: measured as it would be.
  window->CancelButton()->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(Clipped(window.get(), measured), QStringList()) << "with the Cancel button";
  window->CancelButton()->hide();

  AppContext& ctx = window->session().ctx;
  std::vector<std::pair<std::string, std::unique_ptr<QWidget>>> dialogs;
  dialogs.emplace_back("VgaModeDialog", std::make_unique<VgaModeDialog>(ctx, window.get()));
  dialogs.emplace_back("AboutDialog",
                       std::make_unique<AboutDialog>(
                           ctx, window->session().links, "1.0", [](const std::string&) {}, window.get()));
  dialogs.emplace_back("ExtraItemDialog", std::make_unique<ExtraItemDialog>(ctx, window.get()));
  dialogs.emplace_back("ShutdownDialog", std::make_unique<ShutdownDialog>(ctx, window.get()));
  dialogs.emplace_back("DiskImageDialog", std::make_unique<DiskImageDialog>(ctx, window.get()));
  dialogs.emplace_back("OtherEntryDialog", std::make_unique<OtherEntryDialog>(ctx, window.get()));
  dialogs.emplace_back(
      "ExtraEntryDialog",
      std::make_unique<ExtraEntryDialog>(ctx, ExtraForm(ExtraForm::kNew, {"Ubuntu_DER", "Debian_DER"}), window.get()));
  dialogs.emplace_back("HashCompareDialog",
                       std::make_unique<HashCompareDialog>(ctx, "/tmp/some image.iso", "", "", "", window.get()));
  const Software* live = window->EntryOf(kListLinux, 0);
  ASSERT_NE(live, nullptr);
  dialogs.emplace_back("PersistenceDialog", std::make_unique<PersistenceDialog>(ctx, *live, window.get()));
  for (const char* mode : {"USB", "ISO", "proxy", "memoryRAM"}) {
    auto insert = InsertTextDialog::Create(ctx, mode, {}, nullptr, window.get());
    ASSERT_NE(insert, nullptr) << mode;
    dialogs.emplace_back(std::string("InsertTextDialog ") + mode, std::move(insert));
  }
  for (auto& [name, dialog] : dialogs) {
    int texts = 0;
    EXPECT_EQ(ClippedWhenShown(dialog.get(), texts), QStringList()) << name;
    EXPECT_GT(texts, 0) << name;
  }
}

// The same checks in a second run of this program at 150 %.
TEST(ClippedText, TextFitsAtOneAndAHalfScale) {
  if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) GTEST_SKIP() << "this run is the scaled one";
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.env = {{"QT_SCALE_FACTOR", "1.5"}, {"QT_QPA_PLATFORM", "offscreen"}};
  options.timeout_ms = 300000;
  ProcessResult run = RunProcess({"/proc/self/exe", "--gtest_filter=WindowTest.TextFitsAtThisScale"}, options);
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace velmo::gui
