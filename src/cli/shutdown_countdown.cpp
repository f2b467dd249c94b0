/*
 * Runs the --shutdown countdown on the terminal. A SIGINT handler that only sets an atomic flag is
 * installed, then a label is printed each time ShutdownCountdown ticks, and ShutdownNow is called
 * once Tick reports the end. The previous SIGINT handler is restored before either outcome, so
 * Ctrl+C after the countdown acts as it did before.
 */
#include "cli/shutdown_countdown.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/context.h"
#include "tools/shutdown.h"
#include "tools/tools_strings.h"

namespace velmo::cli {

namespace {
std::atomic<bool> cancelled{false};
extern "C" void OnCountdownInterrupt(int) { cancelled = true; }
}  // namespace

bool ShutdownCountdownOnTerminal(AppContext& ctx) {
  // Reset first, so that a Ctrl+C from an earlier countdown in the same process does not end this
  // one at once.
  cancelled = false;
  auto old = std::signal(SIGINT, OnCountdownInterrupt);
  ShutdownCountdown countdown;
  std::cout << rsshutdowndesc.Text() << " (Ctrl+C cancels)" << std::endl;
  std::cout << countdown.Label(&ctx) << std::endl;
  bool fire = false;
  while (!fire && !cancelled) {
    // One second in small steps, so that Ctrl+C is seen at once.
    for (int i = 0; i < 10 && !cancelled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (cancelled) break;
    fire = countdown.Tick();
    std::cout << countdown.Label(&ctx) << std::endl;
  }
  std::signal(SIGINT, old);
  if (!fire) {
    std::cout << "Shutdown cancelled" << std::endl;
    return false;
  }
  int rc = ShutdownNow(ctx);
  if (rc != 0) std::cerr << "velmo-cli: the shutdown command failed (exit code " << rc << ")\n";
  return true;
}

}  // namespace velmo::cli
