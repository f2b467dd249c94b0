// An uninstall from the window on a stick (a folder standing for a mounted volume):
// the Cancel button beside the bars is there while it runs and stops it, the close box
// asks whether to cancel it; cancelled before its first removal, it leaves the stick as
// it was with "Cancelled" in the report.

#include <QPushButton>
#include <QTest>
#include <fstream>

#include "builder/build_job.h"
#include "builder/build_strings.h"
#include "builder/media/uninstall.h"
#include "builder/stick/inventory.h"
#include "devices/device_session.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

struct UninstallWindowTest : WindowTest {
  fs::path stick = dir.path() / "stick";
  int row = 0;
  Software* entry = nullptr;
  std::string inventory;

  // A stick holding the first Linux entry: a folder of many files and a small one.
  void SetUp() override {
    WindowTest::SetUp();
    entry = window->EntryOf(kListLinux, row);
    ASSERT_NE(entry, nullptr);
    entry->Rules = {{"Uninstall", "big small"}};
    for (int i = 0; i < 1500; ++i) std::ofstream(Touch(stick / "big" / ("f" + std::to_string(i)))) << i;
    std::ofstream(Touch(stick / "small" / "one")) << "1";
    BuildJob th(window->session().ctx);
    th.options.Mode = "USB";
    th.target.Root = stick;
    th.options.Temp = dir.path() / "temp";
    RecordUninstall(th, stick, *entry);
    th.lists.Main = {*entry};
    UpdateInventory(th, stick, {});
    inventory = ReadFileText(InventoryFile(stick));
    ASSERT_NE(inventory.find(entry->ID), std::string::npos);

    // The stick, chosen as discovery would have chosen it.
    USB_info info;
    info.Device = (dir.path() / "device").string();
    std::ofstream(info.Device) << "";
    info.MountPoint = stick.string();
    info.FileSystem = "FAT32";
    DeviceSession& devices = window->devices();
    devices.UsbList = {info};
    devices.items = {stick.string()};
    devices.item_index = 0;
    devices.DriveLetter = info.Device;
    ui.default_answer = true;
  }

  static fs::path Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    return file;
  }
  static std::string ReadFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The worker waits for the window at each notification, so a cancel given before the
  // window runs its events again comes before the first removal: the stick is untouched.
  void ExpectUntouched() {
    EXPECT_TRUE(window->ReportEdit()->toPlainText().contains(QString::fromStdString(rscancelled.Text())));
    EXPECT_EQ(CheckInventory(stick), InventoryCheck::Good);
    EXPECT_EQ(ReadFileText(InventoryFile(stick)), inventory);
    EXPECT_TRUE(fs::exists(stick / "big" / "f0"));
    EXPECT_TRUE(fs::exists(stick / "big" / "f1499"));
    EXPECT_TRUE(fs::exists(stick / "small" / "one"));
  }
};

TEST_F(UninstallWindowTest, CancelButtonStopsTheUninstall) {
  QPushButton* cancel = window->CancelButton();
  EXPECT_TRUE(cancel->isHidden());
  window->UninstallEntry(kListLinux, row);
  ASSERT_TRUE(window->BuildRunning());
  EXPECT_FALSE(cancel->isHidden());
  EXPECT_TRUE(cancel->isEnabled());
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_FALSE(cancel->isEnabled());
  window->WaitForBuild();
  EXPECT_TRUE(cancel->isHidden());
  EXPECT_FALSE(window->Lock().locked);
  ExpectUntouched();
}

TEST_F(UninstallWindowTest, CloseBoxAsksWhetherToCancelTheUninstall) {
  window->UninstallEntry(kListLinux, row);
  ASSERT_TRUE(window->BuildRunning());
  const size_t asked = ui.questions.size();  // the uninstall's own question came first
  ui.answers = {false};
  EXPECT_FALSE(window->close());
  ASSERT_EQ(ui.questions.size(), asked + 1);
  EXPECT_EQ(ui.questions.back().text, rscanceluninstallq.Text());
  // No: the uninstall goes on to its end, and the entry is gone.
  window->WaitForBuild();
  EXPECT_FALSE(window->ReportEdit()->toPlainText().contains("Cancelled"));
  EXPECT_EQ(ReadInstalledIds(stick), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(stick / "big"));
}

TEST_F(UninstallWindowTest, CloseBoxYesCancelsTheUninstallAndWaitsForIt) {
  window->UninstallEntry(kListLinux, row);
  ASSERT_TRUE(window->BuildRunning());
  ui.answers = {true};
  window->closeAllClick();
  EXPECT_FALSE(window->BuildRunning());
  EXPECT_NE(std::find_if(ui.questions.begin(), ui.questions.end(),
                         [](const auto& q) { return q.text == rscanceluninstallq.Text(); }),
            ui.questions.end());
  ExpectUntouched();
}

}  // namespace
}  // namespace velmo::gui
