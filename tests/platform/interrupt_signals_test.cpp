// Ctrl+C and SIGTERM sent to this very process while an InterruptSignals lives: the
// process goes on, the flag is set, the notice is on standard error, and what was there
// before comes back with the object's end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/descriptor.h"
#include "platform/interrupt_signals.h"

namespace velmo {
namespace {

std::atomic<int> earlier_handler_calls{0};
extern "C" void EarlierHandler(int) { ++earlier_handler_calls; }

// The handler SIGINT and SIGTERM have now.
void (*Handler(int signal))(int) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(InterruptSignalsTest, ASignalSetsTheFlagAndSaysSoInsteadOfEndingTheProgram) {
  struct sigaction earlier {
  }, saved_int{}, saved_term{};
  earlier.sa_handler = EarlierHandler;
  sigemptyset(&earlier.sa_mask);
  ::sigaction(SIGINT, &earlier, &saved_int);
  ::sigaction(SIGTERM, &earlier, &saved_term);

  for (int signal : {SIGINT, SIGTERM}) {
    std::atomic<bool> flag{false};
    testing::internal::CaptureStderr();
    {
      InterruptSignals signals("\nstopping ...\n", &flag, InterruptSignals::Calls::Fail);
      EXPECT_FALSE(InterruptSignals::Received());
      ::raise(signal);
      EXPECT_TRUE(flag);
      EXPECT_TRUE(InterruptSignals::Received());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nstopping ...\n");
    // The earlier handling is back, and nothing is received any more.
    EXPECT_EQ(Handler(signal), EarlierHandler);
    EXPECT_FALSE(InterruptSignals::Received());
    const int calls = earlier_handler_calls;
    ::raise(signal);
    EXPECT_EQ(earlier_handler_calls, calls + 1);
  }

  ::sigaction(SIGINT, &saved_int, nullptr);
  ::sigaction(SIGTERM, &saved_term, nullptr);
}

TEST(InterruptSignalsTest, ASecondTakesOverUntilItEndsAndARedirectCarriesASignalOver) {
  std::atomic<bool> outer_flag{false}, build_flag{false};
  InterruptSignals outer(nullptr, &outer_flag, InterruptSignals::Calls::Fail);
  {
    // Without a flag and a notice: the signal only does not end the program.
    InterruptSignals held(nullptr, nullptr, InterruptSignals::Calls::Restart);
    ::raise(SIGINT);
    EXPECT_FALSE(InterruptSignals::Received());
  }
  EXPECT_FALSE(outer_flag) << "the signal came while the second lived";
  ::raise(SIGTERM);
  EXPECT_TRUE(outer_flag);
  // Once the build has begun its own flag is the one set, with what came before.
  outer.Redirect(build_flag);
  EXPECT_TRUE(build_flag);
}

// A read on an empty pipe while SIGINT comes over and over. Its result: -1 with EINTR
// when a signal ended it, else what was read. With `calls` Restart a byte comes once the
// signals have been coming for a while; with Fail none ever comes, so the read ends by a
// signal or never.
ssize_t ReadThroughSignals(InterruptSignals::Calls calls, std::atomic<bool>& flag) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -2;
  Descriptor read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  InterruptSignals signals(nullptr, &flag, calls);
  std::atomic<bool> done{false};
  const pthread_t reader = ::pthread_self();
  std::thread sender([&] {
    const bool byte_at_last = calls == InterruptSignals::Calls::Restart;
    for (int after = 0; !done && !(byte_at_last && after >= 50); after += flag ? 1 : 0) {
      ::pthread_kill(reader, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!done && ::write(write_end.get(), "y", 1) != 1) return;
  });
  char byte = 0;
  const ssize_t n = ::read(read_end.get(), &byte, 1);
  const int error = errno;
  done = true;
  sender.join();
  errno = error;
  return n;
}

TEST(InterruptSignalsTest, AReadTheSignalComesThroughFailsOrGoesOnAsAsked) {
  std::atomic<bool> failing_flag{false};
  errno = 0;
  EXPECT_EQ(ReadThroughSignals(InterruptSignals::Calls::Fail, failing_flag), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_TRUE(failing_flag);

  std::atomic<bool> restarting_flag{false};
  EXPECT_EQ(ReadThroughSignals(InterruptSignals::Calls::Restart, restarting_flag), 1);
  EXPECT_TRUE(restarting_flag);
}

}  // namespace
}  // namespace velmo
