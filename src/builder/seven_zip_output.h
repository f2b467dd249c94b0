#pragma once
// Reading 7-Zip's output (pure functions, table-tested with captured output).
//
// 7-Zip 26 prints no per-file sizes while it extracts, so extraction progress is built
// from two runs: "7z l -slt" gives every matching entry with its size, and "7z x -bb1"
// names each file ("- path") as it extracts it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct SevenZipEntry {
  std::string path;  // as 7-Zip names it, "/" separated
  std::int64_t size = 0;
  bool folder = false;
};

// The entries of a "7z l -slt" listing (the archive's own block, before the "----------"
// line, is skipped).
std::vector<SevenZipEntry> ParseSevenZipListing(std::string_view output);

// The file named by an extraction line of "-bb1" ("- casper/vmlinuz"), or nothing.
std::optional<std::string> ExtractedPathOfLine(std::string_view line);

// The last progress percentage ("-bsp1": " 42%" written over with backspaces) in a block
// of 7-Zip's output, or nothing. A percentage counts only when its digits follow a
// blank, a backspace, a line start or the block's start.
std::optional<int> LastPercentIn(std::string_view block);

// Turns 7-Zip's output blocks into the lines a terminal would show: the progress
// indicator rewrites its line with backspaces, which are applied here, and the blanks
// it leaves at the end of a line are dropped. Empty lines are not passed on.
class SevenZipLines {
 public:
  void Feed(std::string_view block, const std::function<void(const std::string&)>& on_line);
  void Flush(const std::function<void(const std::string&)>& on_line);

 private:
  void Finish(const std::function<void(const std::string&)>& on_line);
  std::string line_;
  size_t cursor_ = 0;
};

}  // namespace velmo
