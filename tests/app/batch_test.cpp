#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/batch.h"
#include "app/context.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct BatchTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
};

TEST_F(BatchTest, HiddenReturnsWhileTheCommandRuns) {
  // The command waits for a file the test writes only after RunBatch has returned.
  fs::path go = home.path() / "go";
  fs::path done = home.path() / "done";
  auto start = Clock::now();
  ASSERT_TRUE(RunBatch(
      ctx, {"sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.05; done; pwd > \"$1\"", go.string(), done.string()},
      BatchStyle::Hidden, 200));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(done));
  WriteText(go, "");
  for (int i = 0; i < 100 && !fs::exists(done); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Run in the program's working directory.
  EXPECT_EQ(ReadText(done).value_or(""), home.path().string() + "\n");
}

TEST_F(BatchTest, VisibleWaitsAndArgumentsStayWhole) {
  fs::path out = home.path() / "out";
  // No shell between: a ";" or a "$" in an argument is just text. Were the argument ever
  // run by a shell, its second command would leave a marker file (and harm nothing).
  const fs::path marker = home.path() / "marker";
  const std::string argument = "a; touch " + marker.string() + "; echo $HOME";
  ASSERT_TRUE(RunBatch(ctx, {"sh", "-c", "printf '%s' \"$1\" > \"$0\"", out.string(), argument}, BatchStyle::Visible));
  EXPECT_EQ(ReadText(out).value_or(""), argument);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(BatchTest, MissingProgramDoesNotStart) {
  EXPECT_FALSE(RunBatch(ctx, {"velmo-no-such-program"}, BatchStyle::Hidden, 0));
  EXPECT_FALSE(RunBatch(ctx, {"velmo-no-such-program"}, BatchStyle::VisibleMinimised));
}

}  // namespace
}  // namespace velmo
