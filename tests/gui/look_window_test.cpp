// The window as a person sees it on the Linux page with one entry ticked. The picture
// itself is looked at by people: set VELMO_SCREENSHOT to a PNG path to keep it.

#include <QLineEdit>
#include <QPixmap>
#include <cstdlib>
#include <pugixml.hpp>

#include "window_fixture.h"

namespace velmo::gui {
namespace {

TEST_F(WindowTest, LinuxPageWithATickedEntry) {
  AssignByDialog(kListLinux, "Debian 12 Live (Xfce)", Image("debian-live-12.8.0-amd64-xfce.iso", 3'200'000'000ull));
  ClickCheck(kListLinux, RowNamed(kListLinux, "Debian 12 Live (Xfce)"));
  window->ShowPage(kTabLNX);
  window->resize(1180, 720);
  window->show();
  QCoreApplication::processEvents();

  EXPECT_EQ(window->CurrentPage(), kTabLNX);
  EXPECT_TRUE(View(kListLinux)->IsChecked(RowNamed(kListLinux, "Debian 12 Live (Xfce)")));
  // Every entry of the default Linux catalogue has its row.
  pugi::xml_document linux_catalogue;
  ASSERT_TRUE(linux_catalogue.load_file(VELMO_SOURCE_DIR "/data/catalogue/QIX_LNX.xml"));
  EXPECT_EQ(View(kListLinux)->rowCount(), static_cast<int>(linux_catalogue.select_nodes("/catalogue/software").size()));
  EXPECT_EQ(window->SideButton(kTabLNX)->badge(), 1);
  const QPixmap picture = window->grab();
  ASSERT_FALSE(picture.isNull());
  EXPECT_GE(picture.width(), 1000);
  const char* path = std::getenv("VELMO_SCREENSHOT");
  if (!path || !*path) return;
  EXPECT_TRUE(picture.save(path, "PNG"));
  // The other pages beside it, for the same look.
  window->TextSearchAll()->setText("live");
  window->ImageSearchAllClick();
  EXPECT_TRUE(window->grab().save(QString(path) + ".report.png", "PNG"));
  window->ShowPage(kTabEX);
  EXPECT_TRUE(window->grab().save(QString(path) + ".extra.png", "PNG"));
}

}  // namespace
}  // namespace velmo::gui
