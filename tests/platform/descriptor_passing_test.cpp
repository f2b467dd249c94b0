// Descriptors handed over a UNIX socket pair: what arrives is the very open file the
// sender had (the same file, the same offset, the same access mode), also when the sender
// is another process that has ended since; and nothing arrives where nothing was sent.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/descriptor.h"
#include "platform/descriptor_passing.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }
bool ClosesOnExec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// Device and inode of an open descriptor and of a path: the same file when equal.
std::pair<dev_t, ino_t> FileOf(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return {st.st_dev, st.st_ino};
}
std::pair<dev_t, ino_t> FileOf(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {st.st_dev, st.st_ino};
}

SocketPair Pair() {
  std::string error;
  std::optional<SocketPair> pair = MakeSocketPair(error);
  EXPECT_TRUE(pair) << error;
  return pair ? std::move(*pair) : SocketPair{};
}

TEST(DescriptorTest, OneOwnerClosesIt) {
  Descriptor first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int number = first.get();
  ASSERT_TRUE(first.ok());

  // Moved: the new owner holds the same number, the old one nothing.
  Descriptor second = std::move(first);
  EXPECT_FALSE(first.ok());  // NOLINT(bugprone-use-after-move): the moved-from state is what is checked
  EXPECT_EQ(second.get(), number);
  EXPECT_TRUE(IsOpen(number));

  // Moved over another: the one it held is closed.
  Descriptor third(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int replaced = third.get();
  third = std::move(second);
  EXPECT_FALSE(IsOpen(replaced));
  EXPECT_EQ(third.get(), number);

  // Released: the caller owns it, the object's end leaves it open.
  int released = -1;
  {
    Descriptor owner(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    released = owner.Release();
    EXPECT_FALSE(owner.ok());
  }
  EXPECT_TRUE(IsOpen(released));
  ::close(released);

  third.Close();
  EXPECT_FALSE(IsOpen(number));
}

TEST(DescriptorPassingTest, WhatArrivesIsTheSendersOpenFile) {
  TempDir dir;
  const fs::path file = dir.path() / "disk.img";
  WriteText(file, "0123456789");
  SocketPair pair = Pair();
  EXPECT_TRUE(ClosesOnExec(pair.first.get()));
  EXPECT_TRUE(ClosesOnExec(pair.second.get()));

  struct Case {
    int flags;
    bool writable;
  } cases[] = {{O_RDWR, true}, {O_RDONLY, false}};
  for (const auto& c : cases) {
    Descriptor sent(::open(file.c_str(), c.flags | O_CLOEXEC));
    ASSERT_TRUE(sent.ok());
    ASSERT_TRUE(SendDescriptor(pair.first.get(), sent.get()));
    Descriptor got = ReceiveDescriptor(pair.second.get());
    ASSERT_TRUE(got.ok());
    EXPECT_NE(got.get(), sent.get());
    EXPECT_EQ(FileOf(got.get()), FileOf(file));
    EXPECT_TRUE(ClosesOnExec(got.get())) << "only a program it is meant for may inherit it";
    EXPECT_EQ(::fcntl(got.get(), F_GETFL) & O_ACCMODE, c.flags);
    // One open file: a read through one moves the other's offset too.
    char two[2];
    ASSERT_EQ(::read(sent.get(), two, 2), 2);
    EXPECT_EQ(::lseek(got.get(), 0, SEEK_CUR), 2);
    EXPECT_EQ(::write(got.get(), "x", 1) == 1, c.writable);
    // The sender keeps its own.
    sent.Close();
    EXPECT_EQ(::pread(got.get(), two, 2, 0), 2);
  }
}

TEST(DescriptorPassingTest, AnotherProcessHandsItsFileBackBeforeItEnds) {
  TempDir dir;
  const fs::path file = dir.path() / "from-the-child";
  SocketPair pair = Pair();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Creates a file of its own, hands it over and ends: the file lives on in the receiver.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::write(fd, "child", 5) == 5 && SendDescriptor(pair.first.get(), fd);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Descriptor got = ReceiveDescriptor(pair.second.get());
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(FileOf(got.get()), FileOf(file));
  char text[5] = {};
  EXPECT_EQ(::pread(got.get(), text, 5, 0), 5);
  EXPECT_EQ(std::string(text, 5), "child");
}

TEST(DescriptorPassingTest, NothingArrivesWhereNothingWasSent) {
  SocketPair pair = Pair();
  // Nothing waiting: no wait either.
  EXPECT_FALSE(ReceiveDescriptor(pair.second.get()).ok());
  // A byte without a descriptor.
  ASSERT_EQ(::send(pair.first.get(), "F", 1, 0), 1);
  EXPECT_FALSE(ReceiveDescriptor(pair.second.get()).ok());
  // The sender ended without sending.
  pair.first.Close();
  EXPECT_FALSE(ReceiveDescriptor(pair.second.get()).ok());

  // Over a pipe a descriptor cannot go (velmo-helper with a pipe for standard input).
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  Descriptor read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  EXPECT_FALSE(SendDescriptor(write_end.get(), read_end.get()));
}

TEST(DescriptorPassingTest, TheLastTextIsReadThenItsEnd) {
  SocketPair pair = Pair();
  const std::string request = "VELMO-HELPER 1\nop=qemu\ndevice=/dev/sdb\n";
  ASSERT_TRUE(SendLastText(pair.first.get(), request));
  // A child reading the other end as its standard input gets the text and its end (cat
  // ends), while this process still holds that end open.
  ProcessOptions options;
  options.mode = LaunchMode::ReadHidden;
  options.input_fd = pair.second.get();
  ProcessResult run = RunProcess({"cat"}, options);
  EXPECT_TRUE(run.ok());
  EXPECT_EQ(run.output, request);
  EXPECT_TRUE(IsOpen(pair.second.get()));
  // The answer may still come back the other way.
  ASSERT_EQ(::send(pair.second.get(), "A", 1, 0), 1);
  char answer = 0;
  EXPECT_EQ(::recv(pair.first.get(), &answer, 1, 0), 1);
  EXPECT_EQ(answer, 'A');
}

}  // namespace
}  // namespace velmo
