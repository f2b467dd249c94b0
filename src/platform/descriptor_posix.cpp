/*
 * Closing and ownership transfer for Descriptor. A move takes the number and leaves -1 behind, so
 * each number is closed by at most one object.
 */
#include "platform/descriptor.h"

#include <unistd.h>

namespace velmo {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this check, a self-move would close the descriptor and then take back the -1 that
  // Release left.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int Descriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Descriptor::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace velmo
