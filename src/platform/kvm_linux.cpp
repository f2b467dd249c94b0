/*
 * Tries to open /dev/kvm for reading and writing, and closes it at once.
 */
#include <fcntl.h>
#include <unistd.h>

#include "platform/kvm.h"

namespace velmo {

bool KvmUsable() {
  int fd = open("/dev/kvm", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace velmo
