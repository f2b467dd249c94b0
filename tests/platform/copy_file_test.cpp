// The block copier under every image copy of the build.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/copy_file.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Each byte is i * 131, plus one more for every 4096 bytes passed, so 4096-byte stretches differ
// and a misplaced block shows up.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
  return bytes;
}

TEST(CopyFileTest, CopiesWholeWithProgressAndCutsALongerOldFile) {
  TempDir dir;
  // The same folder (the kernel copies) and, where it is another file system, shared
  // memory (the copy may go through the buffer).
  std::vector<fs::path> targets = {dir.path() / "out"};
  std::error_code ec;
  // The process ID keeps the folders of concurrent runs apart.
  const fs::path shm = "/dev/shm/velmo-copy-test-" + std::to_string(::getpid());
  // create_directories returns false when the folder already exists, so a leftover folder is not
  // used.
  if (fs::is_directory("/dev/shm", ec) && fs::create_directories(shm, ec)) targets.push_back(shm);

  // Two full blocks, half a block and one byte, so the copy ends on a partial block.
  const std::string content = Pattern(2 * kCopyBlock + kCopyBlock / 2 + 1);
  WriteText(dir.path() / "image.iso", content);
  for (const fs::path& folder : targets) {
    fs::create_directories(folder);
    const fs::path out = folder / "image.iso";
    // Four blocks is longer than the copy, so the comparison below holds only if the copier
    // truncates the old file.
    WriteText(out, std::string(4 * kCopyBlock, 'x'));  // an older, longer file
    std::vector<std::int64_t> seen;
    std::string why;
    ASSERT_TRUE(CopyFileInBlocks(
        dir.path() / "image.iso", out, [&](std::int64_t done) { seen.push_back(done); }, &why))
        << folder << ": " << why;
    EXPECT_TRUE(ReadFile(out) == content) << folder;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), static_cast<std::int64_t>(content.size())) << folder;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << folder;
    EXPECT_GE(seen.size(), 3u) << folder << ": the bar must move during a large copy";
  }
  fs::remove_all(shm, ec);
}

TEST(CopyFileTest, FailuresSayWhichFile) {
  TempDir dir;
  std::string why;
  EXPECT_FALSE(CopyFileInBlocks(dir.path() / "missing.iso", dir.path() / "out.iso", nullptr, &why));
  EXPECT_EQ(why, "cannot open " + (dir.path() / "missing.iso").string());
  WriteText(dir.path() / "image.iso", "x");
  // The parent folder "no" does not exist, so the target cannot be created.
  EXPECT_FALSE(CopyFileInBlocks(dir.path() / "image.iso", dir.path() / "no" / "out.iso", nullptr, &why));
  EXPECT_EQ(why, "cannot create " + (dir.path() / "no" / "out.iso").string());
}

}  // namespace
}  // namespace velmo
