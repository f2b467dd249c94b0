#pragma once
// An open file descriptor with one owner: closed when the object goes, handed on by
// moving it. Code outside the platform layer passes the number on (to a child process, to
// QEMU's -add-fd) but never closes it itself.

namespace velmo {

class Descriptor {
 public:
  Descriptor() = default;
  // Takes `fd` over (-1: none).
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  bool ok() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // The number, which the caller owns from now on; the object holds none.
  int Release();
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace velmo
