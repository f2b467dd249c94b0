/*
 * Answers the terminal questions with isatty, the TIOCGWINSZ ioctl and poll on standard input.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace velmo {

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int StandardOutputColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool WaitForStandardInput(int timeout_ms) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&input, 1, timeout_ms);
  // An error other than EINTR counts as ready, so the caller's read reports it.
  return ready > 0 || (ready < 0 && errno != EINTR);
}

}  // namespace velmo
