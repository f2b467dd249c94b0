// Needs installed programs: wget python3 openssl
// The queue without downloads running: what AddToQueue accepts, the queue file, the
// list files, reordering, removing and clearing; then the slots over a slow server.

#include <gtest/gtest.h>

#include "app/format.h"
#include "catalogue/state_files.h"
#include "downloads/download_fixture.h"

namespace velmo::test {
namespace {

class Queue : public QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    for (const char* id : {"1", "2", "3"}) AddEntry(id, std::string("http://127.0.0.1:9/") + id + ".iso");
    MakeQueue();
  }
  std::vector<std::string> Ids(const std::vector<ChargerItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.ID);
    return ids;
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> ids;
    for (const auto& row : queue->ListDownload) ids.push_back(row.entry.ID);
    return ids;
  }
};

TEST_F(Queue, SizesThatMeanABrokenLinkAreRefused) {
  const std::pair<std::int64_t, bool> cases[] = {{-1, false},     {1, false}, {1048576, false},
                                                 {1048577, true}, {0, true},  {5LL << 30, true}};
  int accepted = 0;
  for (const auto& [size, ok] : cases) {
    SCOPED_TRACE(size);
    ui.messages.clear();
    queue->AddToQueue(lists.antivirus[0], size, false);
    if (ok) {
      ++accepted;
      // Accepted once: the ID is then in d_list.xml; remove it again for the next case.
      ASSERT_EQ(queue->ListDownload.size(), 1u);
      EXPECT_EQ(queue->ListDownload[0].SizeText, FormatSize(size));
      ui.answers = {true};
      queue->RemoveRow(0, false);
    } else {
      EXPECT_TRUE(queue->ListDownload.empty());
      EXPECT_TRUE(ui.Showed("Entry 1: Link not found"));
    }
  }
  EXPECT_EQ(accepted, 3);
  EXPECT_EQ(queue->DownloadsTotal, 0);
}

TEST_F(Queue, UnknownSizeQuestionAndSameSizeQuestion) {
  ctx->settings.WriteBool("Download", "msgBox", true);
  ui.answers = {true};
  queue->AddToQueue(lists.antivirus[0], 0, false);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].title, "Download - Entry 1");
  EXPECT_EQ(ui.questions[0].text.substr(0, 42), "Do you want to download Entry 1 (Unknown S");
  EXPECT_TRUE(ui.Showed("Add to download list"));
  ctx->settings.WriteBool("Download", "msgBox", false);

  // An image of the same size already assigned: always asked, No keeps it out.
  fs::create_directories(iso_dir);
  std::ofstream(iso_dir / "2.iso") << std::string(2000000, 'x');
  lists.antivirus[1].IsoPath = iso_dir.string() + "/";
  lists.antivirus[1].IsoFile = "2.iso";
  ui.answers = {false};
  queue->AddToQueue(lists.antivirus[1], 2000000, false);
  EXPECT_NE(ui.questions.back().text.find("has the same size of the current file"), std::string::npos);
  EXPECT_EQ(Rows(), std::vector<std::string>{"1"});
}

TEST_F(Queue, QueueFileKeepsEntriesAcrossRunsAndRefusesDuplicates) {
  queue->AddToQueue(lists.antivirus[0], 2000000, false);
  queue->AddToQueue(lists.antivirus[1], 3000000, false);
  // The reminder is shown only while the list is new.
  EXPECT_TRUE(ui.Showed("Remember that you have to start the download"));
  EXPECT_EQ(queue->CounterText(), "0/2");
  EXPECT_EQ(Ids(ReadCharger(*ctx, queue->DList())), (std::vector<std::string>{"1", "2"}));
  // The file is the enciphered state-file layout.
  EXPECT_EQ(ReadFile(queue->DList()).find("<software"), std::string::npos);

  queue->RequestDownload(lists.antivirus[0], false);
  EXPECT_TRUE(ui.Showed("Already in download list!"));
  EXPECT_EQ(queue->ListDownload.size(), 2u);

  // The next run reads it back.
  MakeQueue();
  queue->LoadQueueFile(queue->DList());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(queue->ListDownload[1].SizeText, FormatSize(3000000));
  EXPECT_EQ(queue->CounterText(), "0/2");
}

TEST_F(Queue, ReorderSaveLoadRemoveAndClear) {
  for (int i = 0; i < 3; ++i) queue->AddToQueue(lists.antivirus[static_cast<size_t>(i)], 2000000 + i, false);
  queue->MoveUp(2);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"3", "1", "2"}));
  queue->MoveDown(0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1", "2", "3"}));
  queue->MoveUp(1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"2", "1", "3"}));
  // Reordering leaves d_list.xml alone; a saved list has the new order and the sizes.
  EXPECT_EQ(Ids(ReadCharger(*ctx, queue->DList())), (std::vector<std::string>{"1", "2", "3"}));
  const fs::path saved = dir.path() / "lists" / "download_list.xml";
  fs::create_directories(saved.parent_path());
  ui.choices = {saved.string()};
  queue->ChooseAndSaveList();
  auto items = ReadCharger(*ctx, saved);
  EXPECT_EQ(Ids(items), (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_EQ(items[0].size, ParseSize(FormatSize(2000001)));
  EXPECT_EQ(ctx->settings.ReadString("File", "ListFolder"), saved.parent_path().string());

  // Remove by the icon: asked, reported, gone from the file too.
  ui.answers = {true};
  queue->RemoveRow(1, true);
  EXPECT_TRUE(ui.Reported("Removed Entry 1 from download list"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(Ids(ReadCharger(*ctx, queue->DList())), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(queue->DownloadsTotal, 2);

  // CLEAR empties everything and deletes d_list.xml.
  queue->ClearQueue();
  EXPECT_TRUE(queue->ListDownload.empty());
  EXPECT_FALSE(fs::exists(queue->DList()));
  EXPECT_EQ(queue->CounterText(), "0");
  EXPECT_FALSE(queue->Buttons.startDL || queue->Buttons.clearDL || queue->Buttons.runDL);

  // Loading the saved list refills the queue and d_list.xml.
  queue->LoadList(saved);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_EQ(Ids(ReadCharger(*ctx, queue->DList())), (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_TRUE(queue->Buttons.startDL && queue->Buttons.clearDL);
}

TEST_F(Queue, StartWithNothingQueuedDoesNothing) {
  queue->StartDownloads();
  EXPECT_FALSE(queue->DownloadsActive);
  EXPECT_TRUE(queue->WorkerList.empty());
}

class Slots : public QueueFixture {};

TEST_F(Slots, FirstBatchInSlotOrderThenFreedSlotsTakeTheNextRows) {
  const fs::path log = dir.path() / "requests.log";
  LoopbackServer server(served, log, 30);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "s" + std::to_string(i) + ".iso";
    MakeIso(served / name, 1100000, static_cast<unsigned>(10 + i));
    AddEntry(std::to_string(i + 1), server.Url("slow/" + name));
  }
  MakeQueue();
  for (const Software& entry : SoftwareList(lists.antivirus)) queue->AddToQueue(entry, 0, false);
  queue->NumDLChange(2);
  queue->StartDownloads();
  ASSERT_EQ(queue->WorkerList.size(), 2u);
  EXPECT_EQ(queue->WorkerList[0]->SlotIndex, 0);
  EXPECT_EQ(queue->WorkerList[1]->SlotIndex, 1);
  EXPECT_EQ(queue->ListDownload.size(), 2u);
  EXPECT_EQ(queue->Buttons.startCaption, "PAUSE");

  // Stop slot 1: its entry goes to the end of the queue and stays in d_list.xml; the
  // slot takes nothing by itself.
  ASSERT_TRUE(PumpUntil([&] { return !queue->Slots[1].name.empty(); }));
  queue->closeSingleThread(1);
  EXPECT_EQ(queue->ListDownload.back().entry.ID, "2");
  EXPECT_EQ(ReadCharger(*ctx, queue->DList()).size(), 4u);
  EXPECT_EQ(queue->ActiveCount(), 1);

  // Raising the number of slots starts the first queued row in the lowest free slot.
  queue->NumDLChange(3);
  EXPECT_EQ(queue->ActiveCount(), 2);
  EXPECT_EQ(queue->WorkerList.back()->Entry.ID, "3");
  EXPECT_EQ(queue->WorkerList.back()->SlotIndex, 1);

  ASSERT_TRUE(PumpUntilIdle());
  for (const Software& entry : lists.antivirus) EXPECT_FALSE(entry.IsoFile.empty()) << entry.ID;
  // Four downloads, the stopped one counted only when it ran again to its end.
  EXPECT_EQ(queue->DownloadsDone(), 4);
  EXPECT_TRUE(queue->ListDownload.empty());
}

TEST_F(Slots, CancelStopsEveryRunningDownloadAndPutsThemBackAtTheHeadInOrder) {
  LoopbackServer server(served, dir.path() / "requests.log", 100);
  for (int i = 0; i < 3; ++i) {
    const std::string name = "c" + std::to_string(i) + ".iso";
    MakeIso(served / name, 2000000, static_cast<unsigned>(20 + i));
    AddEntry(std::to_string(i + 1), server.Url("slow/" + name));
  }
  MakeQueue();
  for (const Software& entry : SoftwareList(lists.antivirus)) queue->AddToQueue(entry, 0, false);
  queue->NumDLChange(2);
  EXPECT_EQ(queue->CancelDownloads(), 0);  // nothing runs yet
  queue->StartDownloads();
  ASSERT_TRUE(PumpUntil([&] { return queue->Slots[0].position > 0 && queue->Slots[1].position > 0; }));

  EXPECT_EQ(queue->CancelDownloads(), 2);
  EXPECT_FALSE(queue->Running());
  // The two that ran wait again before the one that never started, in their order.
  ASSERT_EQ(queue->ListDownload.size(), 3u);
  EXPECT_EQ(queue->ListDownload[0].entry.ID, "1");
  EXPECT_EQ(queue->ListDownload[1].entry.ID, "2");
  EXPECT_EQ(queue->ListDownload[2].entry.ID, "3");
  for (int slot : {0, 1}) {
    const SlotRow& row = queue->Slots[static_cast<size_t>(slot)];
    EXPECT_EQ(row.name, "Entry " + std::to_string(slot + 1));
    EXPECT_EQ(row.time, "Cancelled");
    EXPECT_GT(row.position, 0);
    EXPECT_FALSE(queue->Buttons.stop[static_cast<size_t>(slot)]);
  }
  EXPECT_TRUE(queue->Buttons.startDL);
  EXPECT_TRUE(queue->Buttons.clearDL);
  EXPECT_EQ(queue->Buttons.startCaption, "START");
  EXPECT_TRUE(ui.Reported("Cancelled: the downloads were stopped; their partial files stay for the next start"));
  ASSERT_TRUE(PumpUntilIdle(30));
  // Nothing was attached or counted, and a late notification of a stopped worker did
  // not turn a Stop button back on.
  EXPECT_EQ(queue->DownloadsDone(), 0);
  for (const Software& entry : lists.antivirus) EXPECT_TRUE(entry.IsoFile.empty()) << entry.ID;
  for (bool stop : queue->Buttons.stop) EXPECT_FALSE(stop);
  EXPECT_EQ(ReadCharger(*ctx, queue->DList()).size(), 3u);
  EXPECT_TRUE(fs::exists(iso_dir / "c0.iso.temp"));
  EXPECT_FALSE(fs::exists(iso_dir / "c0.iso"));

  // START runs them from the head again, on clear rows.
  queue->StartDownloads();
  EXPECT_EQ(queue->WorkerList.at(0)->Entry.ID, "1");
  EXPECT_EQ(queue->WorkerList.at(1)->Entry.ID, "2");
  EXPECT_NE(queue->Slots[0].time, "Cancelled");
  queue->closeThDownload();
  ASSERT_TRUE(PumpUntilIdle(30));
}

}  // namespace
}  // namespace velmo::test
