/*
 * Attaches an image file to a free loop device with losetup, with partition scanning when asked,
 * and records the device name or the reason it could not; the destructor unmounts the folders
 * registered through UnmountAtEnd, removes partition nodes and detaches. DosTable and
 * WriteOnePartitionDisk build a one-partition MBR image for it. Every external command runs
 * through Tool with a 60-second limit.
 */
#include "support/loop_device.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

ProcessResult Tool(const std::vector<std::string>& argv) {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  options.timeout_ms = 60000;
  return RunProcess(argv, options);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

LoopDevice::LoopDevice(const fs::path& image, bool partitioned) : partitioned_(partitioned) {
  // Probing first means a machine without loop devices or permission gets its own message before
  // any image is attached.
  ProcessResult free = Tool({"losetup", "-f"});
  if (!free.ok()) {
    why_ =
        "loop devices are missing or not permitted here (losetup -f: " + Trimmed(free.output + free.start_error) + ")";
    return;
  }
  std::vector<std::string> argv = {"losetup", "-f", "--show"};
  if (partitioned) argv.push_back("-P");
  argv.push_back(image.string());
  ProcessResult attach = Tool(argv);
  if (!attach.ok()) {
    why_ = "losetup could not attach an image: " + Trimmed(attach.output);
    return;
  }
  // --show prints the device name, e.g. "/dev/loop3\n", which Trimmed turns into "/dev/loop3";
  // Partition(1) is then "/dev/loop3p1".
  device_ = Trimmed(attach.output);
  if (partitioned && !fs::exists(Partition(1))) {
    // Without udev the kernel's partition scan may not show: partx adds the nodes.
    Tool({"partx", "-a", device_});
    for (int i = 0; i < 20 && !fs::exists(Partition(1)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // device_ stays set here, so ok() is false yet the destructor still detaches the device.
    if (!fs::exists(Partition(1))) why_ = "the loop device's partitions do not appear";
  }
}

LoopDevice::~LoopDevice() {
  if (device_.empty()) return;
  // Unmounting comes first so the partitions are no longer in use when their nodes are removed and
  // the device detached.
  for (const auto& mount : mounts_) Tool({"umount", mount});
  if (partitioned_) Tool({"partx", "-d", device_});
  Tool({"losetup", "-d", device_});
}

std::string DosTable(std::uint32_t start, std::uint32_t sectors) {
  std::string mbr(512, '\0');
  auto put32 = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) mbr[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Offsets follow the MBR layout: the disk signature at 440, the first partition entry at 446
  // with its type at +4, start sector at +8 and sector count at +12, all little-endian, and the
  // boot signature at 510.
  put32(440, 0x1D2C3B4A);
  mbr[446 + 4] = 0x0c;
  put32(446 + 8, start);
  put32(446 + 12, sectors);
  mbr[510] = 0x55;
  mbr[511] = static_cast<char>(0xAA);
  return mbr;
}

bool WriteOnePartitionDisk(const std::filesystem::path& image, std::uint32_t megabytes) {
  // For 64 MiB the partition starts at sector 2048 and spans 64*2048-2048 = 129024 sectors, ending
  // at the last of the image's 131072 sectors.
  const std::string table = DosTable(2048, megabytes * 2048 - 2048);
  std::ofstream out(image, std::ios::binary | std::ios::trunc);
  out.write(table.data(), static_cast<std::streamsize>(table.size()));
  out.close();
  std::error_code ec;
  std::filesystem::resize_file(image, std::uintmax_t{megabytes} << 20, ec);
  return out.good() && !ec;
}

}  // namespace velmo
