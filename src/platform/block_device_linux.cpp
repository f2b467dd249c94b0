#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "platform/block_device.h"

namespace velmo {

std::string ReadDeviceHead(const std::string& device, std::size_t bytes) {
  std::ifstream in(device, std::ios::binary);
  std::string head(bytes, '\0');
  if (!in || !in.read(head.data(), static_cast<std::streamsize>(bytes))) return std::string();
  return head;
}

bool WriteDeviceHead(const std::string& device, const std::string& bytes) {
  int fd = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace velmo
