// What this process learns of its terminal, with a pseudo-terminal, a pipe and a file put
// in place of its standard streams for the time of a question.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/descriptor.h"
#include "platform/terminal.h"

namespace velmo {
namespace {

// Runs `ask` with `fd` as this process's descriptor `stream` (0 or 1), then puts the
// stream back (before any test output is written).
void WithStream(int stream, int fd, const std::function<void()>& ask) {
  Descriptor saved(::fcntl(stream, F_DUPFD_CLOEXEC, 3));
  ASSERT_TRUE(saved.ok());
  ASSERT_EQ(::dup2(fd, stream), stream);
  ask();
  ::dup2(saved.get(), stream);
}

// A new pseudo-terminal: the master end, and the terminal itself `columns` wide.
struct PseudoTerminal {
  Descriptor master, terminal;
  explicit PseudoTerminal(unsigned short columns) {
    master = Descriptor(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.ok() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ::ioctl(master.get(), TIOCSWINSZ, &size);
    terminal = Descriptor(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  }
};

TEST(TerminalTest, AStreamIsATerminalOnlyWhenItIsOne) {
  PseudoTerminal pty(132);
  ASSERT_TRUE(pty.terminal.ok()) << "no pseudo-terminal";
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  Descriptor read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  Descriptor file(::open("/dev/null", O_RDWR | O_CLOEXEC));

  struct Case {
    std::string name;
    int fd;
    bool terminal;
    int columns;
  } cases[] = {
      {"a terminal", pty.terminal.get(), true, 132},
      {"a pipe", write_end.get(), false, 0},
      {"a file", file.get(), false, 0},
  };
  for (const auto& c : cases) {
    bool output_is = false, input_is = false;
    int columns = -1;
    WithStream(STDOUT_FILENO, c.fd, [&] {
      output_is = StandardOutputIsTerminal();
      columns = StandardOutputColumns();
    });
    WithStream(STDIN_FILENO, c.fd == write_end.get() ? read_end.get() : c.fd,
               [&] { input_is = StandardInputIsTerminal(); });
    EXPECT_EQ(output_is, c.terminal) << c.name;
    EXPECT_EQ(input_is, c.terminal) << c.name;
    EXPECT_EQ(columns, c.columns) << c.name;
  }

  // A terminal resized meanwhile says its new width.
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 60;
  ASSERT_EQ(::ioctl(pty.master.get(), TIOCSWINSZ, &size), 0);
  int columns = -1;
  WithStream(STDOUT_FILENO, pty.terminal.get(), [&] { columns = StandardOutputColumns(); });
  EXPECT_EQ(columns, 60);
}

TEST(TerminalTest, TheWaitForInputEndsWhenAReadWouldNotWait) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  Descriptor read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  bool empty = true, typed = false, ended = false;
  WithStream(STDIN_FILENO, read_end.get(), [&] {
    empty = WaitForStandardInput(0);
    if (::write(write_end.get(), "y\n", 2) == 2) typed = WaitForStandardInput(0);
    char line[2];
    if (::read(STDIN_FILENO, line, 2) == 2) {
      write_end.Close();
      ended = WaitForStandardInput(0);
    }
  });
  EXPECT_FALSE(empty) << "nothing typed yet";
  EXPECT_TRUE(typed);
  EXPECT_TRUE(ended) << "the end of the input is no reason to wait";
}

}  // namespace
}  // namespace velmo
