// The window from the keyboard and at first sight: English always in the Language
// menu, the exit question in the chosen language, menu accelerators, pages and commands
// reached with Tab and pressed with Space, the target stick named from the start, and
// list columns as wide as what they show.

#include <QAction>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "app/app_strings.h"
#include "gui/gui_strings.h"
#include "gui/main_window/window_menu_strings.h"
#include "gui/window_ui.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

TEST_F(WindowTest, EnglishIsAlwaysOfferedAndTheExitQuestionIsTranslated) {
  QAction* english = window->Item("MenuLanguage_en");
  ASSERT_NE(english, nullptr);
  EXPECT_TRUE(english->isChecked());
  window->Item("MenuLanguage_it")->trigger();
  ASSERT_EQ(rsyes.Text(), "Sì");
  ui.answers = {false};
  EXPECT_FALSE(window->close());
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].title, "Esci");
  EXPECT_EQ(ui.questions[0].text, "Uscire da VELMO?");
  // The way back, from the menu built again in Italian.
  english = window->Item("MenuLanguage_en");
  ASSERT_NE(english, nullptr);
  english->trigger();
  EXPECT_EQ(rsyes.Text(), "Yes");
  EXPECT_EQ(window->session().ctx.settings.ReadString("Settings", "language"), "en");
  EXPECT_TRUE(window->Item("MenuLanguage_en")->isChecked());
  EXPECT_EQ(rsexitquestion.Text(), "Exit from VELMO?");
}

TEST_F(WindowTest, MenusHaveDistinctAccelerators) {
  QSet<QChar> letters;
  const auto menus = window->menuBar()->actions();
  ASSERT_FALSE(menus.isEmpty());
  for (QAction* menu : menus) {
    const QString text = menu->text();
    const qsizetype amp = text.indexOf('&');
    ASSERT_GE(amp, 0) << text.toStdString();
    ASSERT_LT(amp + 1, text.size());
    EXPECT_FALSE(letters.contains(text[amp + 1].toLower())) << text.toStdString();
    letters.insert(text[amp + 1].toLower());
  }
}

// Every item of every menu (sub-menus included) has an accelerator of its own within
// its menu, in English and after the menus were built again in Italian.
void ExpectItemAccelerators(QMenu* menu, std::vector<std::string>& checked) {
  QSet<int> keys;
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    const QKeySequence key = QKeySequence::mnemonic(item->text());
    const std::string where = QString(menu->title()).remove('&').toStdString() + " / " + item->text().toStdString();
    if (key.isEmpty()) {
      ADD_FAILURE() << where << " has no accelerator";
      continue;
    }
    EXPECT_FALSE(keys.contains(key[0].toCombined())) << where << " repeats an accelerator";
    keys.insert(key[0].toCombined());
    checked.push_back(where);
    if (item->menu()) ExpectItemAccelerators(item->menu(), checked);
  }
}

TEST_F(WindowTest, EveryMenuItemHasItsOwnAccelerator) {
  for (const char* language : {"en", "it"}) {
    SCOPED_TRACE(language);
    window->Item(QString("MenuLanguage_") + language)->trigger();
    QCoreApplication::processEvents();  // the old menus go
    std::vector<std::string> checked;
    for (QAction* title : window->menuBar()->actions()) {
      ASSERT_NE(title->menu(), nullptr);
      ExpectItemAccelerators(title->menu(), checked);
    }
    // The menus' items were all walked: File's own and the USB menu's UEFI sub-menu.
    EXPECT_GT(checked.size(), 80u);
    EXPECT_TRUE(std::any_of(checked.begin(), checked.end(),
                            [](const std::string& item) { return item.find("UEFI / ") != std::string::npos; }));
  }
  window->Item("MenuLanguage_en")->trigger();
  QCoreApplication::processEvents();
  // A menu's first items keep their initials: a later item never takes one it can do without.
  EXPECT_EQ(window->Item("MenuISOCrea")->text(), "&Create ISO");
  EXPECT_EQ(window->Item("MenuTestISO")->text(), "&Test ISO");
}

TEST_F(WindowTest, PageButtonsTakeTheFocusAndSpacePressesThem) {
  window->show();
  PictureButton* linux_page = window->SideButton(kTabLNX);
  EXPECT_EQ(linux_page->focusPolicy(), Qt::StrongFocus);
  ASSERT_NE(window->CurrentPage(), kTabLNX);
  linux_page->setFocus();
  QTest::keyClick(linux_page, Qt::Key_Space);
  EXPECT_EQ(window->CurrentPage(), kTabLNX);
  QTest::keyClick(window->SideButton(kTabUT), Qt::Key_Return);
  EXPECT_EQ(window->CurrentPage(), kTabUT);
  // The commands too.
  for (const char* name : {"creaUSB", "creaISO", "searchUSB", "refreshList"}) {
    auto* button = window->findChild<PictureButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus) << name;
  }
}

TEST_F(WindowTest, TheTargetIsNamedFromTheStart) {
  ASSERT_NE(window->TargetLabel(), nullptr);
  EXPECT_EQ(window->TargetLabel()->text().toStdString(), rsnostickfound.Text());
  EXPECT_EQ(window->TargetLabel()->text().toStdString(), "No stick found — insert one and press Search");
}

TEST_F(WindowTest, ColumnsAreAsWideAsTheirContent) {
  window->resize(1366, 768);
  window->show();
  window->ShowPage(kTabLNX);
  CatalogueListView* view = View(kListLinux);
  ASSERT_GT(view->rowCount(), 0);
  view->FitColumns();
  const int widest = std::max(200, view->viewport()->width() / 2);
  for (int i = 0; i < view->columnCount(); ++i) {
    // The widest text of the column is not cut, the last column's included.
    int needed = 0;
    for (int row = 0; row < view->rowCount(); ++row)
      if (QTableWidgetItem* cell = view->item(row, i))
        needed = std::max(needed, view->fontMetrics().horizontalAdvance(cell->text()));
    EXPECT_GE(view->columnWidth(i), std::min(needed, widest)) << "column " << i;
  }
}

// The report's rulers fit the pane instead of wrapping into a stray second line.
TEST_F(WindowTest, ARulerFitsTheReportPane) {
  window->resize(800, 600);
  window->show();
  window->ShowPage(kTabREP);
  QApplication::processEvents();
  window->ui().AddReport(std::string(99, '-'));
  const QString last = window->ReportEdit()->document()->lastBlock().text();
  EXPECT_GT(last.size(), 20);
  EXPECT_EQ(last.count('-'), last.size());
  const int dash = window->ReportEdit()->fontMetrics().horizontalAdvance('-');
  EXPECT_LE(last.size() * dash, window->ReportEdit()->viewport()->width());
  window->ui().AddReport("short line");
  EXPECT_EQ(window->ReportEdit()->document()->lastBlock().text(), "short line");
}

}  // namespace
}  // namespace velmo::gui
