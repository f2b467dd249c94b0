// Needs installed programs: 7z xorriso mtools
// velmo-cli's progress over a whole build, read from its --json events: two catalogue
// entries and an Extra entry of the person's own, built into an ISO image (ending with
// xorriso's write) and onto a stick image (ending with the copy onto it). The counter
// counts the Extra entry, the byte total holds its image, and the build's percentage
// never goes back and reads 100 only at the end.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/process.h"
#include "support/program_folder.h"
#include "support/temp_dir.h"
#include "support/velmo_cli.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOne = "s-lnx-PRG-0001-01";
constexpr const char* kTwo = "s-lnx-PRG-0002-01";

// `bytes` of noise, so that no tool makes them smaller.
void WriteNoise(const fs::path& file, size_t bytes, unsigned seed) {
  fs::create_directories(file.parent_path());
  std::mt19937 noise(seed);
  std::string data(bytes, '\0');
  for (char& c : data) c = static_cast<char>(noise() & 0xff);
  std::ofstream(file, std::ios::binary) << data;
}

class BuildProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyBuiltProgramFolder(Home());
    fs::remove(Home() / "CFG" / "QIX_EXT.xml");
    EncipherInto(fs::path(VELMO_TEST_DATA) / "progress" / "QIX_LNX.xml", Home() / "CFG" / "QIX_LNX.xml");
    fs::create_directories(dir_.path() / "images");
    unsigned seed = 1;
    for (const char* name : {"progress-one", "progress-two"}) {
      fs::path tree = dir_.path() / name;
      WriteNoise(tree / "vmlinuz", 1500000, seed++);
      WriteNoise(tree / "initrd", 900000, seed++);
      ProcessResult iso = RunProcess(
          {"xorriso", "-as", "mkisofs", "-R", "-o", Image(std::string(name) + ".iso").string(), tree.string()});
      ASSERT_TRUE(iso.ok()) << iso.output;
    }
    WriteNoise(Image("progress-extra.img"), 1200000, seed++);
    for (const char* id : {kOne, kTwo}) {
      ASSERT_TRUE(Cli({"assign", id, Image(id == kOne ? "progress-one.iso" : "progress-two.iso").string()}).ok())
          << last_;
    }
    ProcessResult added = Cli({"entry", "add", "Progress Extra", "progress-extra.img", "--mode", "memdisk", "--assign",
                               Image("progress-extra.img").string()});
    ASSERT_TRUE(added.ok()) << added.output;
    std::istringstream lines(added.output);
    std::string extra;
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("s-ex-")) extra = line.substr(0, line.find('\t'));
    ASSERT_FALSE(extra.empty()) << added.output;
    ASSERT_TRUE(Cli({"select", kOne, kTwo, extra}).ok()) << last_;
  }

  fs::path Home() const { return dir_.path() / "home"; }
  fs::path Image(const std::string& name) const { return dir_.path() / "images" / name; }
  std::int64_t ImageBytes() const {
    std::int64_t bytes = 0;
    for (const char* name : {"progress-one.iso", "progress-two.iso", "progress-extra.img"})
      bytes += static_cast<std::int64_t>(fs::file_size(Image(name)));
    return bytes;
  }

  ProcessResult Cli(const std::vector<std::string>& args) {
    ProcessResult r = RunCopiedCli(Home(), args);
    last_ = r.output;
    return r;
  }

  TempDir dir_;
  std::string last_;
};

TEST_F(BuildProgressTest, CounterBytesAndPercentageCoverTheExtraEntryToTheEnd) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"an ISO image", {"build-iso", "--output", (dir_.path() / "progress.iso").string()}},
      {"a stick image", {"build-usb", "--image", (dir_.path() / "stick.img").string(), "--size", "64M"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {(Home() / "velmo-cli").string(), "--home", Home().string(), "--yes", "--json"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessOptions options;
    options.mode = LaunchMode::ReadHidden;  // standard output alone: the events
    options.timeout_ms = 600000;
    ProcessResult r = RunProcess(argv, options);
    ASSERT_EQ(r.exit_code, 0) << r.output;

    std::istringstream lines(r.output);
    int start_entries = -1, entries_done = 0, last_percent = -1, max_index = 0;
    bool full_reached = false, ended = false;
    std::int64_t last_done = -1, first_total = -1;
    for (std::string line; std::getline(lines, line);) {
      auto event = nlohmann::json::parse(line, nullptr, false);
      ASSERT_TRUE(event.is_object()) << line;
      const std::string kind = event["event"];
      if (kind == "start") start_entries = event["entries"];
      if (kind == "entry") {
        ++entries_done;
        EXPECT_FALSE(full_reached) << "an entry after 100 %: " << line;
      }
      if (kind == "end") ended = true;
      if (kind != "progress") continue;
      const int index = event["index"], count = event["count"], percent = event["build_percent"];
      const std::int64_t done = event["bytes_done"], total = event["bytes_total"];
      // The counter counts every entry, the Extra entry among them.
      if (index > 0) {
        EXPECT_EQ(count, 3) << line;
        EXPECT_LE(index, count) << line;
        if (first_total < 0) first_total = total;
      }
      max_index = std::max(max_index, index);
      // Never back, never beyond the total, full only once it is all over.
      EXPECT_GE(percent, last_percent) << line;
      EXPECT_GE(done, last_done) << line;
      EXPECT_LE(done, total) << line;
      last_percent = percent;
      last_done = done;
      if (percent == 100 && !full_reached) {
        full_reached = true;
        EXPECT_EQ(entries_done, 3) << "100 % before every entry was done: " << line;
        // The last write is in by then: the entries' images, and again what the image
        // or the stick got of them (the extracted files and the Extra image, 6 MB).
        EXPECT_GE(done, ImageBytes() + 6000000) << line;
      }
    }
    EXPECT_TRUE(ended) << r.output;
    EXPECT_EQ(start_entries, 3) << r.output;
    EXPECT_EQ(max_index, 3) << r.output;
    EXPECT_EQ(last_percent, 100) << r.output;
    // The byte total holds every image (the Extra entry's too) from the first entry on.
    EXPECT_GE(first_total, ImageBytes()) << r.output;
  }
}

}  // namespace
}  // namespace velmo
