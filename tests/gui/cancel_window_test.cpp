// Needs installed programs: mkfs.fat fsck.fat mcopy mdir blkid wget python3 xorriso 7z
// The window's Cancel beside the bars and the close box for the work that is not a
// build: "Format USB" on a stick that is a real FAT32 image (the scripted machine hands
// the formatter's run to mkfs.fat on the image), and the downloads from a slow
// 127.0.0.1 server the test starts.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/app_strings.h"
#include "devices/device_session.h"
#include "devices/device_strings.h"
#include "devices/fake_system.h"
#include "downloads/download_fixture.h"
#include "downloads/download_strings.h"
#include "gui/main_window/downloader_page.h"
#include "window_fixture.h"

namespace velmo::gui {
namespace {

namespace fs = std::filesystem;

ProcessResult RunTool(const std::vector<std::string>& argv) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.timeout_ms = 60000;
  return RunProcess(argv, options);
}

std::string Bytes(const fs::path& file) { return ReadText(file).value_or(""); }

// ---- Format

struct FormatCancelWindow : WindowTest {
  FakeMachine machine{"fat32_stick.json"};
  fs::path image = dir.path() / "stick.img";
  std::string before;  // the image's bytes before the format
  // The unmount and the formatter each wait while they are held, once they have begun.
  std::atomic<bool> hold_unmount{false}, hold_format{false};
  std::atomic<bool> unmounting{false}, formatting{false};

  void SetUp() override {
    WindowTest::SetUp();
    // The stick: a FAT32 volume labelled STICK with one file on it.
    std::ofstream(image).close();
    fs::resize_file(image, 40 * 1048576);
    ASSERT_TRUE(RunTool({"mkfs.fat", "-F", "32", "-n", "STICK", image.string()}).ok());
    WriteText(dir.path() / "keep.txt", "what the stick held");
    ASSERT_TRUE(RunTool({"mcopy", "-i", image.string(), (dir.path() / "keep.txt").string(), "::/keep.txt"}).ok());
    before = Bytes(image);
    ASSERT_EQ(before.size(), 40u * 1048576);

    window->devices().system() = machine.System();
    machine.programs["udisksctl"] = [this](const std::vector<std::string>& argv) {
      if (argv[1] == "unmount") {
        unmounting = true;
        while (hold_unmount) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        machine.Load("fat32_stick_unmounted.json");
        machine.inputs.mounts.clear();
        return Answer(0, "Unmounted " + argv[3] + ".\n");
      }
      machine.inputs.mounts = {{"8:17", "/media/alice/STICK", "vfat", argv[3]}};
      return Answer(0, "Mounted " + argv[3] + " at /media/alice/STICK\n");
    };
    // /dev/sdb1 is the image: the formatter writes it for real.
    machine.programs["mkfs.fat"] = [this](const std::vector<std::string>& argv) {
      formatting = true;
      while (hold_format) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::vector<std::string> real = argv;
      real.back() = image.string();
      return RunTool(real);
    };
    machine.space["/media/alice/STICK"] = {16000221184, 16000217088};
    window->Item("MenuUSBSearch")->trigger();
    ASSERT_EQ(window->devices().DriveLetter, "/dev/sdb1");
    machine.commands.clear();
  }

  void TearDown() override {
    hold_unmount = hold_format = false;  // a failed check must not leave the format waiting
    if (window) window->WaitForBuild();
    WindowTest::TearDown();
  }

  QString Report() { return window->ReportEdit()->toPlainText(); }
  int Runs(const std::string& program) const {
    int n = 0;
    for (const auto& line : machine.commands) n += line.rfind(program + " ", 0) == 0;
    return n;
  }
  // The file system of the image as blkid sees it ("LABEL" ...).
  std::string Probe(const std::string& tag) {
    ProcessResult run = RunTool({"blkid", "-p", "-o", "value", "-s", tag, image.string()});
    std::string value = run.output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
};

TEST_F(FormatCancelWindow, ACancelBeforeTheStickIsWrittenLeavesItAsItWas) {
  for (const char* how : {"button", "close box"}) {
    SCOPED_TRACE(how);
    window->ReportEdit()->clear();
    machine.commands.clear();
    unmounting = false;
    hold_unmount = true;
    ui.answers = {true};  // "Format the unit ...?"
    QPushButton* cancel = window->CancelButton();
    EXPECT_TRUE(cancel->isHidden());
    window->Item("MenuUSBFormat")->trigger();
    ASSERT_TRUE(window->BuildRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return unmounting.load(); }, 10000));
    EXPECT_FALSE(cancel->isHidden());
    ASSERT_TRUE(cancel->isEnabled());
    if (std::string(how) == "button") {
      QTest::mouseClick(cancel, Qt::LeftButton);
      EXPECT_FALSE(cancel->isEnabled());
      hold_unmount = false;
      window->WaitForBuild();
    } else {
      // The close box asks; Yes cancels and waits for the format to stop.
      ui.answers = {true};
      QTimer::singleShot(200, [this] { hold_unmount = false; });
      EXPECT_TRUE(window->close());
      ASSERT_FALSE(ui.questions.empty());
      EXPECT_EQ(ui.questions.back().text, rscancelformatq.Text());
      EXPECT_FALSE(window->BuildRunning());
    }
    ASSERT_TRUE(window->LastDeviceResult());
    EXPECT_EQ(window->LastDeviceResult()->outcome, CommandOutcome::Cancelled) << window->LastDeviceResult()->detail;
    EXPECT_EQ(Runs("mkfs.fat"), 0);
    EXPECT_TRUE(Report().contains(QString::fromStdString(rscancelled.Text())));
    EXPECT_FALSE(Report().contains("complete!"));
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_FALSE(window->Lock().locked);
    // The stick was unmounted for the formatter: it is mounted again.
    EXPECT_EQ(machine.commands.back(), "udisksctl mount -b /dev/sdb1 --no-user-interaction");
    EXPECT_EQ(window->devices().TargetRoot(), "/media/alice/STICK");
    // Not one byte of the stick changed, and its file system is sound.
    EXPECT_TRUE(Bytes(image) == before);
    EXPECT_EQ(RunTool({"fsck.fat", "-n", image.string()}).exit_code, 0);
    EXPECT_EQ(Probe("LABEL"), "STICK");
  }
}

TEST_F(FormatCancelWindow, OnceTheFormatterRunsTheFormatCompletesAndSaysItWasTooLate) {
  hold_format = true;
  ui.answers = {true};
  window->Item("MenuUSBFormat")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return formatting.load(); }, 10000));
  QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
  hold_format = false;
  window->WaitForBuild();
  ASSERT_TRUE(window->LastDeviceResult());
  EXPECT_EQ(window->LastDeviceResult()->outcome, CommandOutcome::Done) << window->LastDeviceResult()->detail;
  EXPECT_TRUE(Report().contains("Too late to cancel: /media/alice/STICK (/dev/sdb1) was already being formatted"));
  EXPECT_TRUE(ui.Showed("Format /media/alice/STICK (/dev/sdb1) complete!"));
  // A whole new file system, not half of one.
  EXPECT_EQ(RunTool({"fsck.fat", "-n", image.string()}).exit_code, 0);
  EXPECT_EQ(Probe("LABEL"), "VELMO");
  ProcessResult listing = RunTool({"mdir", "-i", image.string(), "::/"});
  EXPECT_EQ(listing.output.find("keep"), std::string::npos) << listing.output;
  EXPECT_TRUE(window->CancelButton()->isHidden());
}

// ---- Downloads

struct DownloadCancelWindow : WindowTest {
  fs::path served = dir.path() / "served";
  fs::path requests = dir.path() / "requests.log";
  fs::path iso_dir = dir.path() / "ISO";
  std::unique_ptr<test::LoopbackServer> server;
  std::string link;

  void SetUp() override {
    WindowTest::SetUp();
    fs::create_directories(served);
    // About 64 pieces of 64 KiB, 150 ms apart: ten seconds.
    test::MakeIso(served / "slow.iso", 4 * 1048576, 18);
    server = std::make_unique<test::LoopbackServer>(served, requests, 150);
    link = server->Url("slow/slow.iso");
    window->session().ctx.settings.WriteString("Settings", "ISO_directory", iso_dir.string());
    window->session().ctx.settings.WriteInt("Download", "wait_new", 0);
    Entry().LinkDownload = link;
    window->Downloads()->AddToQueue(Entry(), static_cast<std::int64_t>(fs::file_size(served / "slow.iso")), false);
  }
  Software& Entry() { return window->session().lists.antivirus[0]; }

  // Starts the queue and waits until wget has written part of the file.
  void StartAndWaitForBytes() {
    DownloaderPage* page = window->Downloader();
    page->StartButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          std::error_code ec;
          return page->Bar(0)->position64() > 2 && fs::file_size(iso_dir / "slow.iso.temp", ec) > 0 && !ec;
        },
        30000));
    ASSERT_FALSE(window->CancelButton()->isHidden());
    ASSERT_TRUE(window->CancelButton()->isEnabled());
  }

  // What a cancel leaves: wget gone (the server saw the connection closed, the partial
  // file grows no more and stays for the next start), nothing attached or counted, the
  // entry waiting in the queue, the slot row and the report saying so.
  void ExpectCancelled() {
    DownloadQueue& queue = *window->Downloads();
    DownloaderPage* page = window->Downloader();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.Idle(); }, 10000));
    EXPECT_FALSE(queue.Running());
    EXPECT_TRUE(window->CancelButton()->isHidden());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Bytes(requests).find("closed /slow/slow.iso") != std::string::npos; }, 10000))
        << Bytes(requests);
    const fs::path partial = iso_dir / "slow.iso.temp";
    ASSERT_TRUE(fs::exists(partial));
    const auto size = fs::file_size(partial);
    QTest::qWait(1000);
    EXPECT_EQ(fs::file_size(partial), size);
    EXPECT_LT(size, fs::file_size(served / "slow.iso"));
    EXPECT_FALSE(fs::exists(iso_dir / "slow.iso"));
    EXPECT_TRUE(Entry().IsoFile.empty());
    EXPECT_EQ(queue.DownloadsDone(), 0);
    ASSERT_EQ(page->ListDownload()->rowCount(), 1);
    EXPECT_EQ(page->ListDownload()->item(0, 0)->text().toStdString(), Entry().Name);
    EXPECT_EQ(page->NameFile(0)->text().toStdString(), Entry().Name);
    EXPECT_EQ(window->findChild<QLineEdit*>("Time1")->text().toStdString(), rscancelled.Text());
    EXPECT_FALSE(page->StopButton(0)->isEnabled());
    EXPECT_TRUE(page->StartButton()->isEnabled());
    EXPECT_EQ(page->StartButton()->text(), "START");
    const QString report = window->ReportEdit()->toPlainText();
    EXPECT_TRUE(report.contains(QString::fromStdString(rsdownloadscancelled.Text()))) << report.toStdString();
    EXPECT_FALSE(report.contains("downloaded correctly")) << report.toStdString();
  }
};

TEST_F(DownloadCancelWindow, TheCancelButtonStopsTheRunningDownloads) {
  EXPECT_TRUE(window->CancelButton()->isHidden());
  StartAndWaitForBytes();
  QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
  ExpectCancelled();

  // START goes on from the partial file, to the end.
  window->Downloader()->StartButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Entry().IsoFile.empty(); }, 60000));
  EXPECT_TRUE(Bytes(iso_dir / "slow.iso") == Bytes(served / "slow.iso"));
  EXPECT_NE(Bytes(requests).find("range=bytes="), std::string::npos);
}

TEST_F(DownloadCancelWindow, TheCloseBoxAsksWhetherToCancelTheDownloads) {
  StartAndWaitForBytes();
  ui.answers = {false};
  EXPECT_FALSE(window->close());
  ASSERT_FALSE(ui.questions.empty());
  EXPECT_EQ(ui.questions.back().text, rscanceldownloadsq.Text());
  EXPECT_TRUE(window->Downloads()->Running());
  ui.answers = {true};
  EXPECT_TRUE(window->close());
  ExpectCancelled();
}

}  // namespace
}  // namespace velmo::gui
