/*
 * Tests IsFileInUse and CountOpenDescriptors on a file held open by a child shell, by this process
 * itself, and on a read-only file that prompts the user. Holder runs the child on its own thread
 * and blocks until the child reports that the file is open, so checks made after constructing it
 * see the descriptor. Destroying a Holder raises the cancel flag and joins the thread.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/context.h"
#include "app/file_in_use.h"
#include "platform/open_files.h"
#include "platform/process.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Another process that holds `file` open (for reading) until it is stopped.
class Holder {
 public:
  explicit Holder(const fs::path& file) {
    std::promise<void> ready;
    auto opened = ready.get_future();
    // ready is captured by reference, which is sound because the constructor waits on opened
    // before ready goes out of scope, and told makes set_value run at most once.
    thread_ = std::thread([this, file, &ready] {
      ProcessOptions options;
      options.mode = LaunchMode::ReadHidden;
      options.cancel = &stop_;
      bool told = false;
      options.on_line = [&](const std::string& line) {
        if (line == "open" && !told) {
          told = true;
          ready.set_value();
        }
      };
      // The shell opens $0, the file, as descriptor 3, prints open, then execs sleep, so the same
      // process keeps the descriptor open until it is cancelled.
      RunProcess({"sh", "-c", "exec 3<\"$0\"; echo open; exec sleep 30", file.string()}, options);
      // If the child ends without printing open, the promise is still fulfilled so the constructor
      // does not wait forever.
      if (!told) ready.set_value();
    });
    opened.wait();
  }
  ~Holder() {
    // stop_ is the cancel flag passed to RunProcess; join then waits for that run to return.
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct FileInUseTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
  fs::path file = home.path() / "image.iso";
  void SetUp() override { WriteText(file, "data"); }
};

TEST_F(FileInUseTest, FreeHeldAndMissing) {
  EXPECT_FALSE(IsFileInUse(ctx, file));
  {
    Holder holder(file);
    EXPECT_TRUE(IsFileInUse(ctx, file));
    EXPECT_GE(CountOpenDescriptors(file), 1);
  }
  EXPECT_FALSE(IsFileInUse(ctx, file));
  EXPECT_EQ(CountOpenDescriptors(file), 0);
  EXPECT_FALSE(IsFileInUse(ctx, home.path() / "missing.iso"));
  EXPECT_TRUE(ui.questions.empty());
}

TEST_F(FileInUseTest, OpenInThisProcessCountsToo) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(IsFileInUse(ctx, file));
  // Excluding fd itself gives 0, so this process's own descriptor is the only one counted.
  EXPECT_EQ(CountOpenDescriptors(file, fd), 0);
  EXPECT_EQ(CountOpenDescriptors(file), 1);
  ::close(fd);
  EXPECT_FALSE(IsFileInUse(ctx, file));
}

TEST_F(FileInUseTest, ReadOnlyFileAsksFirst) {
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  ui.answers = {false};
  EXPECT_TRUE(IsFileInUse(ctx, file));
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].text, "image.iso is a READ-ONLY file.\r\nDo you wish to clear the READ-ONLY flag???");
  // Answering no leaves owner write off, and the file is still reported as in use.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);

  ui.answers = {true};
  EXPECT_FALSE(IsFileInUse(ctx, file));
  // Answering yes adds only owner_write; group read stays as it was.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(ui.questions.size(), 2u);
}

}  // namespace
}  // namespace velmo
