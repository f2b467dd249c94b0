#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/process.h"

namespace velmo {
namespace {

TEST(ProcessTest, ModesCollectWhatTheyShould) {
  std::vector<std::string> script = {"sh", "-c", "echo out; echo err >&2; exit 3"};
  struct Case {
    LaunchMode mode;
    std::string output;
  } cases[] = {{LaunchMode::ReadMerged, "out\nerr\n"}, {LaunchMode::ReadHidden, "out\n"}};
  for (const auto& c : cases) {
    ProcessOptions options;
    options.mode = c.mode;
    auto result = RunProcess(script, options);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.output, c.output);
    EXPECT_FALSE(result.ok());
  }
}

TEST(ProcessTest, ArgumentsAreNotInterpretedByAShell) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  // Were an argument ever run by a shell, it would leave a marker file (and harm nothing).
  const std::string marker = "/tmp/velmo-process-test-marker-" + std::to_string(::getpid());
  auto result = RunProcess({"printf", "%s|", "a b", "$(touch " + marker + ")", ";touch " + marker}, options);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.output, "a b|$(touch " + marker + ")|;touch " + marker + "|");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(QuoteCommandLine({"printf", "a b", "it's"}), "printf 'a b' 'it'\\''s'");
}

TEST(ProcessTest, InputReachesTheChildAndAChildThatIgnoresItHarmsNothing) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadHidden;
  options.input = "first line\nsecond $(line)\n";
  auto result = RunProcess({"cat"}, options);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.output, options.input);

  // Without input the child reads nothing at all.
  options.input.clear();
  result = RunProcess({"wc", "-c"}, options);
  EXPECT_EQ(result.output, "0\n");

  // A child that is gone before its input is written: this process lives on (no SIGPIPE)
  // and gets the child's exit code.
  options.input = std::string(200000, 'x');
  result = RunProcess({"sh", "-c", "exec 0<&-; exit 4"}, options);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exit_code, 4);
}

TEST(ProcessTest, LinesSplitAcrossBlocksWithCarryOver) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  auto add = [&](const std::string& l) { lines.push_back(l); };
  splitter.Feed("first\r\nsec", add);
  splitter.Feed("ond\r", add);
  splitter.Feed("\nthird", add);
  splitter.Flush(add);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third"}));

  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  std::vector<std::string> got;
  options.on_line = [&](const std::string& l) { got.push_back(l); };
  // More than one 2048-byte block, and a last line without LF.
  auto result =
      RunProcess({"sh", "-c", "i=0; while [ $i -lt 500 ]; do echo line$i; i=$((i+1)); done; printf tail"}, options);
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(got.size(), 501u);
  EXPECT_EQ(got[0], "line0");
  EXPECT_EQ(got[499], "line499");
  EXPECT_EQ(got[500], "tail");
}

TEST(ProcessTest, OutputACallbackConsumesIsKeptOnlyAsItsTail) {
  // seq 1 100000 prints 588,895 bytes: far more than the tail kept.
  const std::vector<std::string> argv = {"seq", "1", "100000"};
  ProcessOptions collect;
  collect.mode = LaunchMode::ReadHidden;
  auto whole = RunProcess(argv, collect);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.output.size(), 588895u);
  EXPECT_FALSE(whole.output_cut);

  ProcessOptions consumed = collect;
  std::size_t lines = 0;
  std::string last;
  consumed.on_line = [&](const std::string& line) {
    ++lines;
    last = line;
  };
  auto tail = RunProcess(argv, consumed);
  ASSERT_TRUE(tail.ok());
  EXPECT_EQ(lines, 100000u);
  EXPECT_EQ(last, "100000");
  EXPECT_TRUE(tail.output_cut);
  EXPECT_GE(tail.output.size(), kKeptOutputTail);
  EXPECT_LE(tail.output.size(), 2 * kKeptOutputTail);
  EXPECT_TRUE(whole.output.ends_with(tail.output));
}

TEST(ProcessTest, KilledChildIsReapedWithItsOutput) {
  std::atomic<bool> cancel{false};
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.cancel = &cancel;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cancel = true;
  });
  auto begin = std::chrono::steady_clock::now();
  // The grandchild (sleep) keeps the pipe open: the kill must reach the whole group.
  auto result = RunProcess({"sh", "-c", "echo before; sleep 30; echo after"}, options);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
  EXPECT_TRUE(result.killed);
  EXPECT_EQ(result.output, "before\n");
  EXPECT_FALSE(result.ok());

  ProcessOptions limited;
  limited.timeout_ms = 300;
  auto timed = RunProcess({"sleep", "30"}, limited);
  EXPECT_TRUE(timed.killed);
}

// One flag stops every run of the thread's scope; a released scope stops nothing, and
// scopes of other threads are not touched.
TEST(ProcessTest, CancelScopeStopsTheRunsOfItsThread) {
  std::atomic<bool> flag{true};
  {
    CancelScope scope(&flag);
    auto begin = std::chrono::steady_clock::now();
    auto stopped = RunProcess({"sleep", "30"});
    EXPECT_TRUE(stopped.killed);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    // Another thread runs unaffected.
    ProcessResult other;
    std::thread([&] { other = RunProcess({"true"}); }).join();
    EXPECT_TRUE(other.ok());
    scope.Release();
    EXPECT_TRUE(RunProcess({"true"}).ok());
  }
  std::atomic<bool> later{false};
  CancelScope scope(&later);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    later = true;
  });
  auto run = RunProcess({"sh", "-c", "sleep 30"});
  setter.join();
  EXPECT_TRUE(run.killed);
  EXPECT_FALSE(run.ok());
}

TEST(ProcessTest, AnOpenDescriptorCanBeTheChildsInput) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  ASSERT_EQ(::write(pipe_fds[1], "through the pipe\n", 17), 17);
  ::close(pipe_fds[1]);
  ProcessOptions options;
  options.mode = LaunchMode::ReadHidden;
  options.input_fd = pipe_fds[0];
  options.input = "not this";  // the descriptor takes its place
  auto result = RunProcess({"cat"}, options);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.output, "through the pipe\n");
  // This process keeps its own, still open.
  EXPECT_NE(::fcntl(pipe_fds[0], F_GETFD), -1);
  ::close(pipe_fds[0]);
}

// A child runs in a process group of its own unless asked to stay in this process's; one
// that stays is ended alone by a cancel, never this process's group with it.
TEST(ProcessTest, AChildMayStayInThisProcesssGroup) {
  // The fifth field of /proc/self/stat is the process group of `cut`, the shell's child.
  const std::vector<std::string> group = {"sh", "-c", "echo $$; cut -d' ' -f5 /proc/self/stat"};
  struct Case {
    bool own;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    ProcessOptions options;
    options.mode = LaunchMode::ReadHidden;
    options.own_process_group = c.own;
    auto result = RunProcess(group, options);
    ASSERT_TRUE(result.ok()) << result.output;
    const auto nl = result.output.find('\n');
    const long shell = std::stol(result.output.substr(0, nl));
    const long pgid = std::stol(result.output.substr(nl + 1));
    EXPECT_EQ(pgid, c.own ? shell : static_cast<long>(::getpgrp())) << c.own;
  }

  std::atomic<bool> cancel{true};
  ProcessOptions stay;
  stay.own_process_group = false;
  stay.cancel = &cancel;
  auto stopped = RunProcess({"sleep", "30"}, stay);
  EXPECT_TRUE(stopped.started);
  EXPECT_TRUE(stopped.killed);
  EXPECT_FALSE(stopped.ok());
}

TEST(ProcessTest, MissingProgramDoesNotStart) {
  auto result = RunProcess({"velmo-no-such-program"});
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.start_error.find("not found"), std::string::npos);
}

}  // namespace
}  // namespace velmo

#include "platform/instance_lock.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

TEST(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstEnds) {
  TempDir dir;
  auto file = dir.path() / "VELMO.lock";
  {
    InstanceLock first(file);
    ASSERT_TRUE(first.owned());
    // flock locks belong to the open file description: a second open in this process
    // conflicts exactly as another process would.
    InstanceLock second(file);
    EXPECT_FALSE(second.owned());
    EXPECT_TRUE(second.already_running());
  }
  InstanceLock again(file);
  EXPECT_TRUE(again.owned());
}

TEST(IsProcessRunningTest, CountsByProgramNameIgnoringCaseAndExe) {
  std::atomic<bool> cancel{false};
  std::thread runner([&] {
    ProcessOptions options;
    options.cancel = &cancel;
    RunProcess({"sleep", "30"}, options);
  });
  int seen = 0;
  for (int i = 0; i < 50 && seen == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = IsProcessRunning("SLEEP.exe");
  }
  cancel = true;
  runner.join();
  EXPECT_GE(seen, 1);
  EXPECT_EQ(IsProcessRunning("velmo-no-such-program"), 0);
}

}  // namespace
}  // namespace velmo
