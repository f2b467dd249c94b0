// Needs installed programs: wget python3 openssl 7z
// Downloads from a loopback HTTP/HTTPS server started by the test: parallel slots,
// resume, corrupt images, SHA-256 checks, failures and certificates.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/format.h"
#include "catalogue/state_files.h"
#include "downloads/download_fixture.h"
#include "downloads/download_worker.h"

namespace velmo::test {
namespace {

class DownloadServer : public QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    log = dir.path() / "requests.log";
  }
  void Serve(int slow_ms = 100) { server = std::make_unique<LoopbackServer>(served, log, slow_ms); }
  // Queues the entry the way the Download item does and waits for its link check.
  void Queue(const Software& entry) {
    queue->RequestDownload(entry, false);
    ASSERT_TRUE(PumpUntil([&] { return queue->Idle(); }, 60));
  }
  fs::path log;
  std::unique_ptr<LoopbackServer> server;
};

TEST_F(DownloadServer, FiveDownloadsAtOnceFinishAndAreAttached) {
  Serve();
  // Plain, redirected and length-less links among them.
  const char* paths[] = {"a.iso", "redirect/b.iso", "nolength/c.iso", "d.iso", "e.iso"};
  for (int i = 0; i < 5; ++i) {
    const std::string name = std::string(1, static_cast<char>('a' + i)) + ".iso";
    MakeIso(served / name, 1200000 + static_cast<size_t>(i) * 50000, static_cast<unsigned>(i));
    AddEntry(std::to_string(i + 1), server->Url(paths[i]));
  }
  MakeQueue();
  for (const Software& entry : SoftwareList(lists.antivirus)) Queue(entry);
  ASSERT_EQ(queue->ListDownload.size(), 5u);
  EXPECT_EQ(queue->DownloadsTotal, 5);
  // The length-less link is queued with an unknown size.
  EXPECT_EQ(queue->ListDownload[2].SizeText, "0.00 b");
  queue->NumDLChange(5);
  queue->StartDownloads();
  EXPECT_EQ(queue->WorkerList.size(), 5u);
  EXPECT_TRUE(queue->ListDownload.empty());
  ASSERT_TRUE(PumpUntilIdle());

  EXPECT_EQ(queue->DownloadsDone(), 5);
  EXPECT_EQ(queue->CounterText(), "5/5");
  for (int i = 0; i < 5; ++i) {
    const std::string name = std::string(1, static_cast<char>('a' + i)) + ".iso";
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(iso_dir / name), ReadFile(served / name));
    EXPECT_FALSE(fs::exists(iso_dir / (name + ".temp")));
    const Software& entry = lists.antivirus[static_cast<size_t>(i)];
    EXPECT_EQ(entry.IsoFile, name);
    EXPECT_EQ(fs::path(entry.IsoPath), fs::path(iso_dir.string() + "/"));
    EXPECT_EQ(entry.IsoVersion, entry.Version);
    EXPECT_TRUE(ui.Reported(name + " added to " + entry.Name + "!"));
  }
  // Every entry left the queue file; the assignments are stored.
  EXPECT_TRUE(ReadCharger(*ctx, queue->DList()).empty());
  Software stored = lists.antivirus[0];
  stored.IsoFile.clear();
  stored.IsoPath.clear();
  EXPECT_EQ(MergeIsoLoaded(*ctx, stored).IsoFile, "a.iso");
  // All slots were released and the buttons are back at rest.
  for (const auto& slot : queue->Slots) EXPECT_EQ(slot.name, "");
  EXPECT_FALSE(queue->Buttons.startDL);
  EXPECT_EQ(queue->Buttons.startCaption, "START");
}

TEST_F(DownloadServer, PausedDownloadResumesFromItsPartialFile) {
  Serve(40);
  MakeIso(served / "slow.iso", 3 * 1024 * 1024, 7);
  AddEntry("1", server->Url("slow/slow.iso"));
  MakeQueue();
  Queue(lists.antivirus[0]);
  queue->StartDownloads();
  const fs::path partial = iso_dir / "slow.iso.temp";
  ASSERT_TRUE(PumpUntil([&] {
    std::error_code ec;
    return fs::file_size(partial, ec) > 512 * 1024 && !ec;
  }));
  // PAUSE: the entry goes back to the head of the queue, its partial file stays.
  queue->StartDownloads();
  EXPECT_FALSE(queue->DownloadsActive);
  ASSERT_EQ(queue->ListDownload.size(), 1u);
  EXPECT_EQ(queue->ListDownload[0].SizeText, FormatSize(static_cast<std::int64_t>(fs::file_size(served / "slow.iso"))));
  EXPECT_EQ(queue->Buttons.startCaption, "START");
  ASSERT_TRUE(PumpUntil([&] { return queue->Idle(); }));
  const auto kept = fs::file_size(partial);
  EXPECT_GT(kept, 0u);
  EXPECT_EQ(queue->DownloadsDone(), 0);
  // Still in the queue file: a restart would queue it again.
  EXPECT_EQ(ReadCharger(*ctx, queue->DList()).size(), 1u);

  queue->StartDownloads();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(ReadFile(iso_dir / "slow.iso"), ReadFile(served / "slow.iso"));
  EXPECT_EQ(lists.antivirus[0].IsoFile, "slow.iso");
  // The second request asked for the bytes after the partial file.
  const std::string requests = ReadFile(log);
  const size_t resumed = requests.find("range=bytes=");
  ASSERT_NE(resumed, std::string::npos) << requests;
  EXPECT_GE(std::stoll(requests.substr(resumed + 12)), static_cast<long long>(kept));
}

TEST_F(DownloadServer, CorruptImageIsRefusedAndTheOlderFileStays) {
  Serve();
  // The server's "image" is no disk image at all.
  std::ofstream(served / "broken.iso", std::ios::binary) << std::string(1500000, 'x');
  AddEntry("1", server->Url("broken.iso"));
  fs::create_directories(iso_dir);
  MakeIso(iso_dir / "broken.iso", 4096, 1);
  const std::string older = ReadFile(iso_dir / "broken.iso");
  MakeQueue();
  Queue(lists.antivirus[0]);
  ui.answers = {false};  // no restart
  queue->StartDownloads();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(ui.Reported("File broken.iso corrupted"));
  ASSERT_FALSE(ui.questions.empty());
  EXPECT_EQ(ui.questions.back().text, "File broken.iso corrupted. Restart the download?");
  EXPECT_EQ(ReadFile(iso_dir / "broken.iso"), older);
  EXPECT_FALSE(fs::exists(iso_dir / "broken.iso.temp"));
  EXPECT_FALSE(fs::exists(home / "CFG" / "older"));
  EXPECT_EQ(lists.antivirus[0].IsoFile, "");
  // "No" drops the entry from the queue file.
  EXPECT_TRUE(ReadCharger(*ctx, queue->DList()).empty());
}

TEST_F(DownloadServer, GoodImageMovesTheOlderFileAsideAndListsIt) {
  Serve();
  MakeIso(served / "new.iso", 1100000, 3);
  fs::create_directories(iso_dir);
  std::ofstream(iso_dir / "new.iso") << "the older image";
  AddEntry("1", server->Url("new.iso"));
  MakeQueue();
  Queue(lists.antivirus[0]);
  queue->StartDownloads();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(ReadFile(iso_dir / "new.iso"), ReadFile(served / "new.iso"));
  EXPECT_EQ(ReadFile(iso_dir / "new.iso.old"), "the older image");
  EXPECT_EQ(ReadFile(home / "CFG" / "older"), (iso_dir / "new.iso.old").string() + "\n");
  // "Delete old images" removes it.
  EXPECT_EQ(DeleteOldImages(*ctx), "old images deleted");
  EXPECT_FALSE(fs::exists(iso_dir / "new.iso.old"));
  EXPECT_EQ(DeleteOldImages(*ctx), "no old images founded");
}

TEST_F(DownloadServer, Sha256IsCheckedBeforeTheImageIsAttached) {
  Serve();
  MakeIso(served / "sum.iso", 1100000, 4);
  Software& good = AddEntry("1", server->Url("sum.iso"));
  good.SHA256 = FileSha256(served / "sum.iso");
  ASSERT_EQ(good.SHA256.size(), 64u);
  MakeQueue();
  Queue(lists.antivirus[0]);
  queue->StartDownloads();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(lists.antivirus[0].IsoFile, "sum.iso");

  // The same bytes against another sum: refused, nothing attached, nothing left.
  fs::remove(iso_dir / "sum.iso");
  Software& bad = AddEntry("2", server->Url("sum.iso"));
  bad.SHA256 = std::string(64, 'a');
  ui.answers = {false};
  Queue(lists.antivirus[1]);
  queue->StartDownloads();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(ui.Reported("The SHA-256 of sum.iso does not match the catalogue: the file was refused"));
  EXPECT_EQ(lists.antivirus[1].IsoFile, "");
  EXPECT_FALSE(fs::exists(iso_dir / "sum.iso"));
  EXPECT_FALSE(fs::exists(iso_dir / "sum.iso.temp"));
}

TEST_F(DownloadServer, ArchiveIsUnpackedAndItsImageAttached) {
  Serve();
  const fs::path pack = dir.path() / "pack";
  fs::create_directories(pack / "live");
  MakeIso(pack / "live" / "live.iso", 1100000, 5);
  RunTool({"tar", "czf", (served / "live.tar.gz").string(), "-C", pack.string(), "live"});
  AddEntry("1", server->Url("live.tar.gz"));
  MakeQueue();
  Queue(lists.antivirus[0]);
  queue->StartDownloads();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(ReadFile(iso_dir / "live.iso"), ReadFile(pack / "live" / "live.iso"));
  EXPECT_EQ(lists.antivirus[0].IsoFile, "live.iso");
  EXPECT_FALSE(fs::exists(iso_dir / "live"));
  EXPECT_FALSE(fs::exists(iso_dir / "live.iso.temp"));
}

TEST_F(DownloadServer, FailedDownloadIsDroppedFromTheQueueFile) {
  Serve();
  MakeIso(served / "gone.iso", 1100000, 6);
  AddEntry("1", server->Url("gone.iso"));
  MakeQueue();
  Queue(lists.antivirus[0]);
  ASSERT_EQ(queue->ListDownload.size(), 1u);
  fs::remove(served / "gone.iso");  // 404 by the time it runs
  queue->StartDownloads();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(ui.Reported("the server answered HTTP 404 Not Found"));
  EXPECT_TRUE(ui.Reported("Download of gone.iso terminate with error!"));
  EXPECT_TRUE(ReadCharger(*ctx, queue->DList()).empty());
  EXPECT_EQ(lists.antivirus[0].IsoFile, "");
}

TEST_F(DownloadServer, BrokenAndTinyLinksAreNotQueued) {
  Serve();
  std::ofstream(served / "tiny.iso") << std::string(1048576, 't');  // exactly 1 MiB
  AddEntry("1", server->Url("missing.iso"));
  AddEntry("2", server->Url("tiny.iso"));
  MakeQueue();
  Queue(lists.antivirus[0]);
  Queue(lists.antivirus[1]);
  EXPECT_TRUE(queue->ListDownload.empty());
  EXPECT_TRUE(ui.Showed("Entry 1: Link not found\r\nthe server answered HTTP 404 Not Found"));
  EXPECT_TRUE(ui.Showed("Entry 2: Link not found"));
  // Test link calls the 1 MiB file on-line, the missing one off-line.
  queue->testLinkDown(lists.antivirus[1]);
  queue->testLinkDown(lists.antivirus[0]);
  ASSERT_TRUE(PumpUntil([&] { return queue->Idle(); }));
  EXPECT_TRUE(ui.Reported("The file of Entry 2 is on-line"));
  EXPECT_TRUE(ui.Reported("The file of Entry 1 is off-line"));
  EXPECT_EQ(std::count(ui.report.begin(), ui.report.end(), "the server answered HTTP 404 Not Found"), 1);
}

TEST_F(DownloadServer, RefusedConnectionIsNamedInTheReport) {
  RefusingPort refusing;
  AddEntry("1", refusing.Url("refused.iso"));
  MakeQueue();
  // "Test link" says why it could not ask the server...
  queue->testLinkDown(lists.antivirus[0]);
  ASSERT_TRUE(PumpUntil([&] { return queue->Idle(); }));
  EXPECT_TRUE(ui.Reported("The file of Entry 1 is off-line"));
  EXPECT_TRUE(ui.Reported("connection refused by " + refusing.Address()));
  ui.report.clear();
  // ...and so does a queued download.
  queue->AddToQueue(lists.antivirus[0], 0, false);
  queue->StartDownloads();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(ui.Reported("connection refused by " + refusing.Address()));
  EXPECT_TRUE(ui.Reported("Download of refused.iso terminate with error!"));
  EXPECT_EQ(lists.antivirus[0].IsoFile, "");
}

TEST_F(DownloadServer, CertificatesAreVerified) {
  const fs::path ca = dir.path() / "ca";
  MakeTestCa(ca);
  LoopbackServer tls(served, log, 100, ca / "server.pem", ca / "server.key");
  MakeIso(served / "tls.iso", 1100000, 8);
  AddEntry("1", tls.Url("tls.iso"));
  MakeQueue();
  // The link check cannot see the file through an untrusted certificate...
  Queue(lists.antivirus[0]);
  EXPECT_TRUE(queue->ListDownload.empty());
  // ...and a queued download is refused with the host named.
  queue->AddToQueue(lists.antivirus[0], 0, false);
  ASSERT_EQ(queue->ListDownload.size(), 1u);
  queue->StartDownloads();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_TRUE(ui.Reported("The certificate of 127.0.0.1 could not be verified: the download was refused"));
  EXPECT_FALSE(fs::exists(iso_dir / "tls.iso"));
  EXPECT_EQ(lists.antivirus[0].IsoFile, "");

  // With the test authority trusted the same link works.
  ctx->settings.WriteString("Download", "ca_certificate", (ca / "ca.pem").string());
  Queue(lists.antivirus[0]);
  ASSERT_EQ(queue->ListDownload.size(), 1u);
  queue->StartDownloads();
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_EQ(ReadFile(iso_dir / "tls.iso"), ReadFile(served / "tls.iso"));
  EXPECT_EQ(lists.antivirus[0].IsoFile, "tls.iso");
}

}  // namespace
}  // namespace velmo::test
