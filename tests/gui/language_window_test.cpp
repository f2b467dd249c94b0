// The interface language in the window: a window started in Italian and one switched to
// Italian while it runs show the same texts, every one of them in Italian where the
// translation has it; the switch changes the texts and nothing else (not the window's
// size, not which controls are enabled).

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <map>
#include <sstream>

#include "app/context.h"
#include "app/language.h"
#include "app/resource_string.h"
#include "devices/device_strings.h"
#include "gui/gui_strings.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

// A widget's place among the window's widgets: the class and object names of it and of
// its parents, with its index among its parent's children, from the window down. Menus
// are left out (they are built again with each language); their items are compared by
// name.
std::string PlaceOf(QWidget* widget, QWidget* top) {
  QString place;
  for (QObject* at = widget; at && at != top; at = at->parent()) {
    int index = 0;
    if (at->parent())
      for (QObject* sibling : at->parent()->children()) {
        if (sibling == at) break;
        if (sibling->metaObject() == at->metaObject() && sibling->objectName() == at->objectName()) ++index;
      }
    place.prepend(QString("/%1:%2#%3").arg(at->metaObject()->className(), at->objectName()).arg(index));
  }
  return place.toStdString();
}

std::string S(const QString& text) { return text.toStdString(); }

bool InMenu(QWidget* widget) {
  for (QObject* at = widget; at; at = at->parent())
    if (qobject_cast<QMenu*>(at)) return true;
  return false;
}

// Everything a person reads in the window, by place: captions, texts, placeholders,
// tips, box items, column captions, menu items, status panels.
std::map<std::string, std::string> Texts(MainWindow& window) {
  std::map<std::string, std::string> texts;
  texts["title"] = S(window.windowTitle());
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (InMenu(widget) || qobject_cast<QMenuBar*>(widget)) continue;
    const std::string place = PlaceOf(widget, &window);
    if (!widget->toolTip().isEmpty()) texts[place + " tip"] = S(widget->toolTip());
    if (auto* label = qobject_cast<QLabel*>(widget)) texts[place] = S(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts[place] = S(button->text());
    if (auto* picture = qobject_cast<PictureButton*>(widget)) texts[place] = S(picture->caption());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) texts[place + " placeholder"] = S(edit->placeholderText());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) texts[place] = S(group->title());
    if (auto* box = qobject_cast<QComboBox*>(widget))
      for (int i = 0; i < box->count(); ++i) texts[place + " item " + std::to_string(i)] = S(box->itemText(i));
    if (auto* table = qobject_cast<QTableWidget*>(widget))
      for (int i = 0; i < table->columnCount(); ++i)
        if (QTableWidgetItem* header = table->horizontalHeaderItem(i))
          texts[place + " column " + std::to_string(i)] = S(header->text());
  }
  for (QAction* action : window.findChildren<QAction*>())
    if (!action->objectName().isEmpty() && window.Item(action->objectName()) == action)
      texts["item " + S(action->objectName())] = S(action->text() + " | " + action->toolTip());
  for (QAction* menu : window.menuBar()->actions()) texts["menu " + S(menu->menu()->objectName())] = S(menu->text());
  for (int panel = 0; panel < 5; ++panel)
    texts["panel " + std::to_string(panel)] = S(window.StatusBar1()->panel(panel));
  return texts;
}

// Which controls and menu items are enabled, shown and checked.
std::map<std::string, bool> States(MainWindow& window) {
  std::map<std::string, bool> states;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (InMenu(widget) || qobject_cast<QMenuBar*>(widget)) continue;
    const std::string place = PlaceOf(widget, &window);
    states[place + " enabled"] = widget->isEnabled();
    states[place + " shown"] = widget->isVisibleTo(&window);
  }
  for (QAction* action : window.findChildren<QAction*>())
    if (!action->objectName().isEmpty() && window.Item(action->objectName()) == action) {
      states["item " + S(action->objectName()) + " enabled"] = action->isEnabled();
      states["item " + S(action->objectName()) + " shown"] = action->isVisible();
      // The Language menu's mark moves with the choice, as it should.
      if (!action->objectName().startsWith("MenuLanguage_"))
        states["item " + S(action->objectName()) + " checked"] = action->isChecked();
    }
  return states;
}

// The places where two maps differ, with both values: empty when they agree.
template <typename Value>
std::string Differences(const std::map<std::string, Value>& a, const std::map<std::string, Value>& b) {
  std::ostringstream out;
  for (const auto& [place, value] : a) {
    auto found = b.find(place);
    if (found == b.end())
      out << place << ": only before\n";
    else if (found->second != value)
      out << place << ": " << value << " -> " << found->second << "\n";
  }
  for (const auto& [place, value] : b)
    if (!a.contains(place)) out << place << ": only after\n";
  return out.str();
}

struct LanguageWindowTest : WindowTest {
  void TearDown() override {
    // The translation is the whole process's: the tests that follow run in English.
    if (window) window->ChooseLanguage("en");
    WindowTest::TearDown();
  }

  void Show() {
    window->resize(1120, 700);
    window->show();
    QCoreApplication::processEvents();
  }
};

TEST_F(LanguageWindowTest, SwitchingChangesEveryTextAndNothingElse) {
  Show();
  const std::map<std::string, std::string> english = Texts(*window);
  const std::map<std::string, bool> states = States(*window);
  const QSize size = window->size();
  ASSERT_FALSE(window->Item("MenuLanguage_it") == nullptr);

  window->Item("MenuLanguage_it")->trigger();
  QCoreApplication::processEvents();

  EXPECT_EQ(window->size(), size);
  EXPECT_EQ(Differences(states, States(*window)), "");
  // The greyed "Start download" stays greyed: the queue is empty.
  EXPECT_FALSE(window->findChild<PictureButton*>("runDL")->isEnabled());
  const std::map<std::string, std::string> italian = Texts(*window);
  // The same texts are there, and those that have a translation show it.
  ASSERT_EQ(italian.size(), english.size());
  EXPECT_EQ(window->SideButton(kTabAV)->caption(), "Antivirus");
  EXPECT_EQ(window->SideButton(kTabREP)->caption().toStdString(), rsreport.Text());
  EXPECT_NE(window->SideButton(kTabREP)->caption(), "Report");
  EXPECT_EQ(window->StatusBar1()->panel(kPanelState).toStdString(), rsready.Text());
  EXPECT_NE(window->StatusBar1()->panel(kPanelState).toStdString(), " Ready");

  // Back in English, the window reads as it did.
  window->ChooseLanguage("en");
  QCoreApplication::processEvents();
  EXPECT_EQ(Differences(english, Texts(*window)), "");
  EXPECT_EQ(Differences(states, States(*window)), "");
  EXPECT_EQ(window->size(), size);
}

TEST_F(LanguageWindowTest, ARestartInItalianShowsWhatTheSwitchShows) {
  Show();
  window->ChooseLanguage("it");
  QCoreApplication::processEvents();
  const std::map<std::string, std::string> switched = Texts(*window);
  const std::map<std::string, bool> states = States(*window);

  // The next start reads the language from the settings.
  window.reset();
  OpenWindow();
  Show();
  EXPECT_EQ(window->session().ctx.settings.ReadString("Settings", "language"), "it");
  const std::map<std::string, std::string> restarted = Texts(*window);
  for (const auto& [place, text] : switched) {
    auto found = restarted.find(place);
    ASSERT_NE(found, restarted.end()) << place;
    EXPECT_EQ(found->second, text) << place;
  }
  EXPECT_EQ(restarted.size(), switched.size());
  EXPECT_EQ(Differences(states, States(*window)), "");
  EXPECT_NE(window->SideButton(kTabREP)->caption(), "Report");
}

}  // namespace
}  // namespace velmo::gui
