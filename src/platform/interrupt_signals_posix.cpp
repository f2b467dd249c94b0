/*
 * Installs one handler for SIGINT and SIGTERM that sets the current flag and writes the current
 * notice, both read from process-wide atomics. Each constructor swaps in its own flag and notice
 * and saves the earlier ones, with the earlier signal actions, in Previous. The destructor puts
 * all of them back, so nested objects restore the right state only when they end in reverse order.
 */
#include "platform/interrupt_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace velmo {

namespace {
// What the handler does now (lock-free atomics: the handler may run on any thread).
std::atomic<std::atomic<bool>*> interrupt_flag{nullptr};
std::atomic<const char*> interrupt_notice{nullptr};

extern "C" void OnInterruptSignal(int) {
  // Only atomic loads, one store and write(2) run here, because the handler may interrupt any
  // code.
  if (std::atomic<bool>* flag = interrupt_flag.load()) flag->store(true);
  if (const char* notice = interrupt_notice.load()) {
    ssize_t ignored = ::write(STDERR_FILENO, notice, std::strlen(notice));
    (void)ignored;
  }
}
}  // namespace

struct InterruptSignals::Previous {
  struct sigaction on_int {};
  struct sigaction on_term {};
  std::atomic<bool>* flag = nullptr;
  const char* notice = nullptr;
};

InterruptSignals::InterruptSignals(const char* notice, std::atomic<bool>* flag, Calls calls)
    : previous_(std::make_unique<Previous>()) {
  previous_->flag = interrupt_flag.exchange(flag);
  previous_->notice = interrupt_notice.exchange(notice);
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = calls == Calls::Restart ? SA_RESTART : 0;
  ::sigaction(SIGINT, &action, &previous_->on_int);
  ::sigaction(SIGTERM, &action, &previous_->on_term);
}

InterruptSignals::~InterruptSignals() {
  ::sigaction(SIGINT, &previous_->on_int, nullptr);
  ::sigaction(SIGTERM, &previous_->on_term, nullptr);
  interrupt_flag = previous_->flag;
  interrupt_notice = previous_->notice;
}

void InterruptSignals::Redirect(std::atomic<bool>& flag) {
  std::atomic<bool>* old = interrupt_flag.exchange(&flag);
  // A signal that already set the old flag is copied to the new one, so switching flags does not
  // lose it.
  if (old && old->load()) flag.store(true);
}

bool InterruptSignals::Received() {
  std::atomic<bool>* flag = interrupt_flag.load();
  return flag && flag->load();
}

}  // namespace velmo
