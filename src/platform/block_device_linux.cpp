/*
 * Linux access to device nodes: it reads and writes at offset zero, opens a node as a descriptor
 * checked to be a block device, and asks libblkid what is on it. Each function opens and closes
 * its own handle, except OpenBlockDevice, which hands the open handle to the caller inside a
 * Descriptor.
 */
#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/block_device.h"

namespace velmo {

std::string ReadDeviceHead(const std::string& device, std::size_t bytes) {
  std::ifstream in(device, std::ios::binary);
  std::string head(bytes, '\0');
  // A short read gives an empty string, never a partial head. For example, asking for 512 bytes of
  // a 100-byte image gives "".
  if (!in || !in.read(head.data(), static_cast<std::streamsize>(bytes))) return std::string();
  return head;
}

bool WriteDeviceHead(const std::string& device, const std::string& bytes) {
  int fd = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A short write counts as a failure. Success also needs the fsync and, below, the close to
  // succeed.
  bool ok = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  return ok;
}

Descriptor OpenBlockDevice(const std::string& device, bool write, std::string& error) {
  Descriptor fd(::open(device.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY));
  if (!fd.ok()) {
    error = "cannot open " + device + ": " + std::strerror(errno);
    // The descriptor returned here is the failed one, so ok() is false for the caller.
    return fd;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISBLK(st.st_mode)) {
    error = device + " is not a block device";
    // Returning an empty Descriptor lets `fd` close the opened node as it goes out of scope.
    return Descriptor();
  }
  return fd;
}

std::optional<DeviceTags> ProbeDevice(const std::string& device) {
  // The deleter frees the probe on every return path below.
  std::unique_ptr<std::remove_pointer_t<blkid_probe>, decltype(&blkid_free_probe)> probe(
      blkid_new_probe_from_filename(device.c_str()), blkid_free_probe);
  if (!probe) return std::nullopt;
  blkid_probe pr = probe.get();
  // What `blkid -p` asks for: file systems with label, UUID, usage and version, and the
  // partition table with the details of the partition the device is.
  blkid_probe_enable_superblocks(pr, 1);
  blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE |
                                            BLKID_SUBLKS_SECTYPE | BLKID_SUBLKS_USAGE | BLKID_SUBLKS_VERSION);
  blkid_probe_enable_partitions(pr, 1);
  blkid_probe_set_partitions_flags(pr, BLKID_PARTS_ENTRY_DETAILS);
  // 0: found, 1: nothing there, -2: two file systems claim the device, -1: an error.
  const int rc = blkid_do_safeprobe(pr);
  // Only an error gives nullopt. "Nothing there" and "two file systems" fall through to the empty
  // map on the next return.
  if (rc == -1) return std::nullopt;
  DeviceTags tags;
  if (rc != 0) return tags;
  const int count = blkid_probe_numof_values(pr);
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    const char* data = nullptr;
    size_t size = 0;
    // Values that come without a name or without data are skipped rather than stored as empty.
    if (blkid_probe_get_value(pr, i, &name, &data, &size) != 0 || !name || !data) continue;
    // Text values carry their terminating zero in `size`.
    tags[name] = std::string(data, ::strnlen(data, size));
  }
  return tags;
}

}  // namespace velmo
