#include "app/master_boot_record.h"

#include <fstream>
#include <iterator>

namespace velmo {

namespace {

constexpr std::size_t kTableOffset = 446;

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool HasSignature(std::string_view sector) {
  return sector.size() >= kSectorSize && static_cast<unsigned char>(sector[510]) == 0x55 &&
         static_cast<unsigned char>(sector[511]) == 0xAA;
}

}  // namespace

std::optional<PartitionSpan> MbrPartition(std::string_view sector, int number, unsigned char* type) {
  if (number < 1 || number > 4 || !HasSignature(sector)) return std::nullopt;
  const auto* e = reinterpret_cast<const unsigned char*>(sector.data()) + kTableOffset + 16 * (number - 1);
  if (e[0] != 0 && e[0] != 0x80) return std::nullopt;
  if (e[4] == 0) return std::nullopt;
  std::uint32_t start = Le32(e + 8), count = Le32(e + 12);
  if (start == 0 || count == 0) return std::nullopt;
  if (type) *type = e[4];
  return PartitionSpan{number, std::int64_t(start) * 512, std::int64_t(count) * 512};
}

bool PutBootRecord(std::string& sector, std::string_view code, int partition, std::string& error) {
  if (code.empty()) {
    error = "no boot code";
    return false;
  }
  if (!HasSignature(sector)) {
    error = "no MBR partition table";
    return false;
  }
  if (!MbrPartition(sector, partition)) {
    error = "no partition " + std::to_string(partition);
    return false;
  }
  sector.replace(0, std::min(code.size(), kMbrBootCodeSize), code.substr(0, kMbrBootCodeSize));
  for (int n = 1; n <= 4; ++n)
    if (MbrPartition(sector, n)) sector[kTableOffset + 16 * (n - 1)] = static_cast<char>(n == partition ? 0x80 : 0x00);
  return true;
}

std::optional<std::string> ReadBootCode(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string code(kMbrBootCodeSize, '\0');
  in.read(code.data(), static_cast<std::streamsize>(code.size()));
  code.resize(static_cast<std::size_t>(in.gcount()));
  if (code.empty()) return std::nullopt;
  return code;
}

std::vector<std::string> SyslinuxInstallCommand(const std::string& folder, const std::string& volume,
                                                std::int64_t offset) {
  std::vector<std::string> argv = {"syslinux", "--install", "--directory", "/" + folder};
  if (offset > 0) {
    argv.push_back("--offset");
    argv.push_back(std::to_string(offset));
  }
  argv.push_back(volume);
  return argv;
}

}  // namespace velmo
