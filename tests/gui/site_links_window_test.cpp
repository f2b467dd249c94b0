// The maker's pages: the Help menu's FAQ, How-To and Contact, the web button and the
// Information dialog's links are offered only for an address that leads somewhere; the
// default catalogue names none yet, so none of them is shown.

#include <QAction>
#include <QPushButton>

#include "catalogue/service_links.h"
#include "gui/dialogs/general_dialogs.h"
#include "gui/gui_strings.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

TEST(ServiceLinksTest, PlaceholderAddressesAreNotUsable) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {"https://velmo.example.org/", false},
      {"https://example.com/faq/", false},
      {"http://www.example.net", false},
      {"velmo.example.org/contact/", false},
      {"https://user@docs.example:8080/x", false},
      {"https://velmo.invalid/", false},
      {"https://site.test/", false},
      {"https://www.debian.org/", true},
      {"https://notexample.org/", true},
      {"https://example.org.debian.net/", true},
  };
  for (const auto& [address, usable] : cases) EXPECT_EQ(IsUsableAddress(address), usable) << address;
}

TEST_F(WindowTest, TheMakersPagesAreOfferedOnlyWithARealAddress) {
  window->show();
  QCoreApplication::processEvents();
  auto* web = window->findChild<PictureButton*>("Vivireruv");
  ASSERT_NE(web, nullptr);
  const char* pages[] = {"MenuHelpFAQ", "MenuHelpHowTo", "MenuHelpMail"};
  // The default catalogue's links are empty.
  EXPECT_EQ(window->session().links.link_velmo(), "");
  for (const char* name : pages) EXPECT_FALSE(window->Item(name)->isVisible()) << name;
  EXPECT_FALSE(web->isVisibleTo(window.get()));
  // The commands that need no site stay.
  for (const char* name : {"MenuHelpUpdate", "ForceUpdate", "MenuHelpInfo"})
    EXPECT_TRUE(window->Item(name)->isVisible()) << name;

  struct Case {
    std::string address;
    bool offered;
  } cases[] = {{"https://velmo.example.org/", false}, {"https://www.debian.org/", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ServiceLinks& links = window->session().links;
    for (const char* name : {"link_velmo", "link_changelog", "link_contact"}) links.values[name] = c.address;
    window->ChooseLanguage("en");  // the menus are built again
    for (const char* name : pages) EXPECT_EQ(window->Item(name)->isVisible(), c.offered) << name;
    EXPECT_EQ(web->isVisibleTo(window.get()), c.offered);
    AboutDialog about(
        window->session().ctx, links, "1.0", [](const std::string&) {}, window.get());
    int shown = 0;
    for (const ResourceString* caption : {&rsinfoweb, &rsinfochangelog, &rsinfocontact})
      for (QPushButton* button : about.findChildren<QPushButton*>())
        if (button->text().toStdString() == caption->Text()) shown += button->isVisibleTo(&about) ? 1 : 0;
    EXPECT_EQ(shown, c.offered ? 3 : 0);
  }
}

}  // namespace
}  // namespace velmo::gui
