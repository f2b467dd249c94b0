// "Check for update" and "Force Qix Updates" in the window, against the reference update
// server: the lists show the new catalogue, the banner follows banner.ini, a refused
// update leaves the lists as they were.

#include <gmock/gmock.h>

#include <QAction>

#include "support/update_server.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

// Checks the two update commands against a local update server that offers one zip archive per
// test. SignedUpdate builds that zip and signs it with the test trust's key, while
// FreshUtilityCatalogue produces a utility catalogue with a later date and one extra entry, Fresh
// Rescue, in enciphered form. Each test points the program home at the server with
// ConfigureUpdates, gives the menu command and waits with WaitForUpdate before reading the lists,
// banner, status and report.
struct UpdateWindowTest : WindowTest {
  fs::path SignedUpdate(const std::vector<ZipMember>& members) {
    fs::path zip = dir.path() / "update.zip";
    MakeZip(zip, members);
    // The unsigned test builds the same kind of zip without this step and expects it to be
    // refused.
    SignUpdate(zip, TestUpdateTrust().signing_key);
    return zip;
  }
  std::string FreshUtilityCatalogue() {
    std::string plain = ReadText(fs::path(VELMO_SOURCE_DIR) / "data" / "catalogue" / "QIX_UTI.xml").value();
    const std::string root = "<catalogue date=\"2026-12-01-10:00\">";
    // The opening tag is replaced by one with a later date, followed at once by the new entry, so
    // Fresh Rescue becomes the catalogue's first software element.
    plain.replace(plain.find(root), root.size(),
                  "<catalogue date=\"2026-12-10-09:00\">\n  <software ID=\"s-uti-NEW-0001-01\" name=\"Fresh Rescue\" "
                  "nameISO=\"fresh-rescue.iso\" version=\"1.0\" disp=\"ui\" supporto=\"w\">\n    <infos/>\n"
                  "    <regole><regola name=\"DirEstrazione\">fresh</regola></regole>\n  </software>\n");
    WriteText(dir.path() / "plain.xml", plain);
    // The zip member is this enciphered text, read back from the second file.
    EncipherInto(dir.path() / "plain.xml", dir.path() / "QIX_UTI.xml");
    return ReadText(dir.path() / "QIX_UTI.xml").value();
  }
};

TEST_F(UpdateWindowTest, CheckForUpdateRefreshesTheListsAndTheBanner) {
  ASSERT_TRUE(window->Item("MenuHelpUpdate")->isEnabled());
  ASSERT_TRUE(window->Item("ForceUpdate")->isEnabled());
  const fs::path zip = SignedUpdate({{"QIX/QIX_UTI.xml", FreshUtilityCatalogue()},
                                     {"banner.ini",
                                      "[VELMO]\r\nBuild=100\r\nVersion=0.1.0\r\n[Banner]\r\nColoreSfondo=$00000080\r\n"
                                      "[Label1]\r\nCaption=Fresh images are in\r\nFontStyle=fsBold\r\n"
                                      "[Label2]\r\nvisible=False\r\nCaption=hidden\r\n"}});
  UpdateServer server({"--archive", zip.string()});
  ConfigureUpdates(home, server.url());
  // RowNamed gives -1 when no row has that name, so the entry is absent before the update.
  EXPECT_EQ(RowNamed(kTabUT, "Fresh Rescue"), -1);
  EXPECT_FALSE(window->BannerPanel()->isVisibleTo(window.get()));

  window->MenuHelpUpdateClick();
  window->WaitForUpdate();

  EXPECT_GE(RowNamed(kTabUT, "Fresh Rescue"), 0);
  EXPECT_EQ(window->CurrentPage(), kTabREP);
  EXPECT_EQ(window->StatusLabel()->text().toStdString(), "VELMO updated!");
  EXPECT_TRUE(window->ReportEdit()->toPlainText().contains(" ...VELMO updated!"));
  // banner.ini came with the update: no newer build, so no question; the banner shows.
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_TRUE(window->BannerPanel()->isVisibleTo(window.get()));
  EXPECT_EQ(window->BannerLabel(0)->text().toStdString(), "Fresh images are in");
  EXPECT_TRUE(window->BannerLabel(0)->font().bold());
  // visible=False in Label2 hides the second label even though it has a caption.
  EXPECT_FALSE(window->BannerLabel(1)->isVisibleTo(window.get()));
  // The expected colour links ColoreSfondo's value to a window colour of red 0x80 with no green or
  // blue.
  EXPECT_EQ(window->BannerPanel()->palette().color(QPalette::Window), QColor(0x80, 0, 0));
}

TEST_F(UpdateWindowTest, ForcedUnsignedUpdateChangesNothingAndSaysWhy) {
  const fs::path zip = dir.path() / "update.zip";
  // No SignUpdate here, so the archive carries no signature.
  MakeZip(zip, {{"QIX/QIX_UTI.xml", FreshUtilityCatalogue()}});
  UpdateServer server({"--archive", zip.string()});
  ConfigureUpdates(home, server.url());
  // The row names before the command, compared afterwards to show that nothing changed.
  const auto rows = RowNames(kTabUT);

  window->ForceUpdateClick();
  // Checked right after the click: the central widget is disabled while the forced update runs.
  EXPECT_FALSE(window->centralWidget()->isEnabled());
  window->WaitForUpdate();

  EXPECT_TRUE(window->centralWidget()->isEnabled());
  EXPECT_EQ(RowNames(kTabUT), rows);
  EXPECT_TRUE(ui.Showed("carries no signature"));
  // The request the server recorded carries the ultimo_agg parameter with the stamp the program
  // sent.
  EXPECT_THAT(server.Requests(), ::testing::HasSubstr("ultimo_agg=2015-01-01 12.00"));
  // The refused forced update leaves no ForceUpdate.txt in CFG.
  EXPECT_FALSE(fs::exists(home / "CFG" / "ForceUpdate.txt"));
}

}  // namespace
}  // namespace velmo::gui
