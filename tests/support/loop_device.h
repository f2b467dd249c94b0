#pragma once
// A loop device for an image file, for tests that need a real block device. Detached
// (with its partitions, after unmounting what the test asked for) at the end. Where
// loop devices are missing or not permitted, ok() is false and why() says so: the
// test skips.

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

class LoopDevice {
 public:
  LoopDevice(const std::filesystem::path& image, bool partitioned);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool ok() const { return !device_.empty() && why_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& device() const { return device_; }
  std::string Partition(int n) const { return device_ + "p" + std::to_string(n); }
  void UnmountAtEnd(const std::string& folder) { mounts_.push_back(folder); }

 private:
  bool partitioned_;
  std::string device_;
  std::string why_;
  std::vector<std::string> mounts_;
};

// A classic MBR (512 bytes) with one partition of type 0x0c from `start` for `sectors`
// sectors, not active, and the disk signature 0x1D2C3B4A.
std::string DosTable(std::uint32_t start, std::uint32_t sectors);

// A sparse disk image of `megabytes` MiB whose MBR (DosTable) holds one FAT32 (LBA)
// partition from sector 2048 to the end, not active. False when it cannot be written.
bool WriteOnePartitionDisk(const std::filesystem::path& image, std::uint32_t megabytes);

}  // namespace velmo
