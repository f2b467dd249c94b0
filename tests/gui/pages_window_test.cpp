// The catalogue pages of the main window: filters, category completion, global search,
// side buttons, hints, the status area, and the pure ProgressText animation.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "gui/progress_text.h"
#include "gui/widgets.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

Software Entry(const std::string& id, const std::string& name, std::vector<std::string> categories) {
  Software s;
  s.ID = id;
  s.Name = name;
  s.NameISO = id + ".iso";
  s.SourceFile = "QIX_LNX.xml";
  s.Categories = std::move(categories);
  s.HasCategory = !s.Categories.empty();
  return s;
}

struct PagesTest : WindowTest {
  // A Linux page of our own, to show the filters on known categories.
  void OwnLinuxPage() {
    auto& linux = window->session().lists.linux;
    linux = {Entry("l1", "Alpha Live", {"linux live"}), Entry("l2", "Beta Server", {"linux server"}),
             Entry("l3", "Gamma Rescue", {"rescue"}), Entry("l4", "Delta Live", {"linux live", "rescue"})};
    window->TabLoad(kListLinux);
    window->ShowPage(kTabLNX);
  }
  ListSection* Linux() { return window->Section(kListLinux); }
  void Type(const QString& text) { Linux()->category_box()->setEditText(text); }
  std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> BoxItems() {
    std::vector<std::string> items;
    for (int i = 0; i < Linux()->category_box()->count(); ++i)
      items.push_back(Linux()->category_box()->itemText(i).toStdString());
    return items;
  }
};

TEST_F(PagesTest, CategoryBoxCompletesByPrefix) {
  OwnLinuxPage();
  EXPECT_EQ(BoxItems(), (std::vector<std::string>{"Category", "linux live", "linux server", "rescue"}));

  // Two categories begin with "lin": both stay offered and nothing is filtered yet.
  Type("lin");
  EXPECT_EQ(BoxItems(), (std::vector<std::string>{"Category", "linux live", "linux server"}));
  EXPECT_EQ(Linux()->category_box()->currentText(), "lin");
  EXPECT_EQ(RowNames(kListLinux).size(), 4u);

  // One left: it is chosen and the list shows only that category.
  Type("linux s");
  EXPECT_EQ(Linux()->category_box()->currentText(), "linux server");
  EXPECT_EQ(RowNames(kListLinux), (std::vector<std::string>{"Beta Server"}));

  // Back to "Category": everything again.
  Type("category");
  EXPECT_EQ(BoxItems().size(), 4u);
  EXPECT_EQ(RowNames(kListLinux).size(), 4u);

  // A category typed in other letter case restores the list but filters nothing.
  Type("RESCUE");
  EXPECT_EQ(BoxItems().size(), 4u);
  EXPECT_EQ(RowNames(kListLinux).size(), 4u);
  Type("rescue");
  EXPECT_EQ(Sorted(RowNames(kListLinux)), (std::vector<std::string>{"Delta Live", "Gamma Rescue"}));
}

TEST_F(PagesTest, StatusAndSearchFilters) {
  OwnLinuxPage();
  auto& entries = window->session().lists.linux;
  // Two entries get images; one of them is ticked.
  for (const char* id : {"l1", "l3"}) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Software& s) { return s.ID == id; });
    it->IsoPath = images.string() + "/";
    it->IsoFile = Image(std::string(id) + ".iso", 10).filename().string();
  }
  window->TabLoad(kListLinux);
  ClickCheck(kListLinux, RowNamed(kListLinux, "Alpha Live"));
  ASSERT_TRUE(window->session().selection.IsSelected("l1"));

  QComboBox* status = Linux()->status_box();
  status->setCurrentIndex(kStatusAvailable);
  EXPECT_EQ(Sorted(RowNames(kListLinux)), (std::vector<std::string>{"Alpha Live", "Gamma Rescue"}));
  status->setCurrentIndex(kStatusUnavailable);
  EXPECT_EQ(Sorted(RowNames(kListLinux)), (std::vector<std::string>{"Beta Server", "Delta Live"}));
  // "Selected" keeps ticked rows only, and they stay ticked.
  status->setCurrentIndex(kStatusSelected);
  ASSERT_EQ(RowNames(kListLinux), (std::vector<std::string>{"Alpha Live"}));
  EXPECT_TRUE(View(kListLinux)->IsChecked(0));

  // Search text with capitals matches without regard to case, with the other filters.
  status->setCurrentIndex(kStatusAll);
  Linux()->search()->setText("LIVE");
  EXPECT_EQ(Sorted(RowNames(kListLinux)), (std::vector<std::string>{"Alpha Live", "Delta Live"}));
  EXPECT_TRUE(View(kListLinux)->IsChecked(RowNamed(kListLinux, "Alpha Live")));
  Type("rescue");
  EXPECT_EQ(RowNames(kListLinux), (std::vector<std::string>{"Delta Live"}));
}

TEST_F(PagesTest, UtilityCategoriesFromTheCatalogue) {
  ListSection* utility = window->Section(kListUtility);
  // "d" begins two categories: both offered, nothing filtered.
  utility->category_box()->setEditText("d");
  EXPECT_EQ(utility->category_box()->count(), 3);
  const int all = View(kListUtility)->rowCount();
  EXPECT_EQ(static_cast<size_t>(all), window->session().lists.utility.size());
  // "di" leaves "disk tools" alone: chosen, and only its entries are listed.
  utility->category_box()->setEditText("di");
  const std::string chosen = utility->category_box()->currentText().toStdString();
  EXPECT_EQ(chosen, "Disk Tools");  // categories are read in title case
  ASSERT_GT(View(kListUtility)->rowCount(), 0);
  EXPECT_LT(View(kListUtility)->rowCount(), all);
  for (int row = 0; row < View(kListUtility)->rowCount(); ++row) {
    const Software* entry = window->EntryOf(kListUtility, row);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(std::find(entry->Categories.begin(), entry->Categories.end(), chosen), entry->Categories.end());
  }
}

TEST_F(PagesTest, MissingCatalogueLeavesAnEmptyPage) {
  // The default catalogue has no Extra file at all.
  ASSERT_FALSE(fs::exists(home / "CFG" / "QIX_EXT.xml"));
  EXPECT_EQ(View(kListExtra)->rowCount(), 0);
  EXPECT_EQ(window->Section(kListExtra)->category_box()->count(), 1);
  EXPECT_EQ(window->Section(kListExtra)->category_box()->itemText(0), "Category");
}

TEST_F(PagesTest, GlobalSearchWritesTheReport) {
  window->TextSearchAll()->setText("LINUX MINT");
  window->ImageSearchAllClick();
  EXPECT_EQ(window->CurrentPage(), kTabREP);
  const QStringList lines = window->ReportEdit()->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines[0], "Found 4 software searching: linux mint");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "--- Linux ---");
  EXPECT_TRUE(lines.contains("Linux Mint 22.2 Cinnamon"));
  EXPECT_TRUE(lines.contains("Linux Mint 22.2 Xfce"));
  EXPECT_TRUE(lines.contains("LMDE 6 (Linux Mint Debian Edition)"));
  EXPECT_FALSE(lines.contains("Ubuntu 24.04 LTS Desktop"));
  EXPECT_FALSE(lines.contains("--- Antivirus ---"));

  // A second search goes below the first; what the report held (a build's lines) stays.
  window->ReportEdit()->appendPlainText("USB Built!");
  window->TextSearchAll()->setText("ubuntu 24.04");
  window->ImageSearchAllClick();
  const QStringList after = window->ReportEdit()->toPlainText().split('\n');
  EXPECT_EQ(after.mid(0, lines.size()), lines);
  ASSERT_GT(after.size(), lines.size() + 3);
  const auto built = after.indexOf("USB Built!");
  ASSERT_GE(built, lines.size());
  EXPECT_EQ(after[built + 1], "");
  EXPECT_TRUE(after[built + 2].startsWith("Found ")) << after[built + 2].toStdString();
  EXPECT_TRUE(after.contains("Ubuntu 24.04 LTS Desktop"));
}

TEST_F(PagesTest, SideButtonsSelectTheirPage) {
  window->ShowPage(kTabWIN);
  EXPECT_EQ(window->CurrentPage(), kTabWIN);
  for (int page = 0; page < kPageCount; ++page)
    EXPECT_EQ(window->SideButton(page)->shape(), page == kTabWIN ? FromTColor(kShapeSelected) : QColor()) << page;
  // The colours are the window's own numbers read as 0x00BBGGRR.
  EXPECT_EQ(FromTColor(kSpaceRed), QColor(255, 0, 0));
  EXPECT_EQ(FromTColor(kShapeSelected), QColor(0xBB, 0xA5, 0x46));
}

TEST_F(PagesTest, CellHintsFollowTheColumns) {
  const int row = RowNamed(kListLinux, "Ubuntu 24.04 LTS Desktop");
  CatalogueListView* view = View(kListLinux);
  EXPECT_TRUE(view->item(row, 0)->toolTip().startsWith("Click here to change the name and the text help.\n"));
  EXPECT_TRUE(view->item(row, 2)->toolTip().startsWith(
      "Click here to select the ISO.\nUbuntu 24.04 LTS Desktop = ubuntu-24.04*-desktop-amd64.iso\n\n"));
  EXPECT_EQ(view->item(row, 5)->toolTip(), "Click here to download the ISO.\nUbuntu 24.04 LTS Desktop");
  EXPECT_EQ(view->item(row, 6)->toolTip(), "Click here to access the ISO page.\nUbuntu 24.04 LTS Desktop");
  EXPECT_TRUE(view->item(row, 7)->toolTip().isEmpty());
}

TEST_F(PagesTest, StatusAreaReset) {
  window->StatusLabel()->setText("working");
  window->StatusBar1()->setPanel(kPanelActivity, "busy");
  window->ProgressBar(1)->setMaximum64(10);
  window->ProgressBar(1)->setPosition64(7);
  window->ResetStatusArea();
  EXPECT_TRUE(window->StatusLabel()->text().isEmpty());
  EXPECT_TRUE(window->StatusBar1()->panel(kPanelActivity).isEmpty());
  EXPECT_EQ(window->StatusBar1()->panel(kPanelDownloads), "0");
  EXPECT_EQ(window->ProgressBar(1)->position64(), 0);
  EXPECT_EQ(window->ProgressBar(1)->maximum64(), 100);
}

TEST(ProgressTextTest, ArrowsGrowAfterEachTurnOfTheSpinner) {
  ProgressAnimation animation;
  std::vector<std::string> frames;
  for (int i = 0; i < 8 * 8 + 2; ++i) frames.push_back(animation.Next());
  EXPECT_EQ(frames[0], "/");
  EXPECT_EQ(frames[1], "-");
  EXPECT_EQ(frames[2], "\\");
  EXPECT_EQ(frames[7], "|");
  EXPECT_EQ(frames[8], "->/");
  EXPECT_EQ(frames[16], "-> -> /");
  EXPECT_EQ(frames[63], "-> -> -> -> -> -> ->|");
  // After seven arrows the row starts again from none.
  EXPECT_EQ(frames[64], "/");
  EXPECT_EQ(frames[65], "-");
}

}  // namespace
}  // namespace velmo::gui
