/*
 * Reads 7-Zip's text output: a "-slt" listing into entries, "- path" lines into file names, and
 * progress blocks into a percentage. SevenZipLines keeps a line buffer and a cursor across Feed
 * calls, so a line split between two blocks is joined, and carriage returns and backspaces move
 * the cursor as a terminal would. Flush hands over a last line that had no line end.
 */
#include "builder/seven_zip_output.h"

#include <charconv>

#include "builder/rule_text.h"

namespace velmo {

std::vector<SevenZipEntry> ParseSevenZipListing(std::string_view output) {
  std::vector<SevenZipEntry> entries;
  bool in_entries = false;
  // The entry being read; `have` says whether its "Path = " line has come.
  SevenZipEntry current;
  bool have = false;
  auto finish = [&] {
    if (have && !current.path.empty()) entries.push_back(current);
    current = SevenZipEntry{};
    have = false;
  };
  size_t start = 0;
  // "<=" makes an output ending in "\n", or an empty one, yield a last empty line, which only
  // closes the current entry.
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    std::string_view line = output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!in_entries) {
      // Everything before the first "----------" line is the archive's own block.
      if (line == "----------") in_entries = true;
    } else if (line.empty()) {
      finish();
    } else if (StartsWith(line, "Path = ")) {
      // A new "Path = " also closes the previous entry when no blank line came between them.
      finish();
      current.path = std::string(line.substr(7));
      have = true;
    } else if (have && StartsWith(line, "Size = ")) {
      auto digits = line.substr(7);
      std::int64_t size = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
      // A size that is not a whole number leaves 0.
      if (ec == std::errc() && ptr == digits.data() + digits.size()) current.size = size;
    } else if (have && StartsWith(line, "Folder = ")) {
      current.folder = line.substr(9) == "+";
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Keeps a last entry that had no blank line after it.
  finish();
  return entries;
}

std::optional<std::string> ExtractedPathOfLine(std::string_view line) {
  if (line.size() < 3 || line[0] != '-' || line[1] != ' ') return std::nullopt;
  return std::string(line.substr(2));
}

std::optional<int> LastPercentIn(std::string_view block) {
  std::optional<int> last;
  for (size_t i = 0; i < block.size(); ++i) {
    if (block[i] != '%') continue;
    size_t start = i;
    while (start > 0 && start + 3 > i && block[start - 1] >= '0' && block[start - 1] <= '9') --start;
    if (start == i) continue;
    if (start > 0 && block[start - 1] != ' ' && block[start - 1] != '\b' && block[start - 1] != '\r' &&
        block[start - 1] != '\n')
      continue;
    int value = 0;
    for (size_t d = start; d < i; ++d) value = value * 10 + (block[d] - '0');
    // Example: " 42%\b\b\b\b 57%" gives 57; a value over 100 is ignored.
    if (value <= 100) last = value;
  }
  return last;
}

void SevenZipLines::Feed(std::string_view block, const std::function<void(const std::string&)>& on_line) {
  for (char c : block) {
    if (c == '\n') {
      Finish(on_line);
    } else if (c == '\r') {
      // The line is not cleared: " 5" written after "\r" over "100%" leaves " 50%".
      cursor_ = 0;
    } else if (c == '\b') {
      if (cursor_ > 0) --cursor_;
    } else if (cursor_ < line_.size()) {
      line_[cursor_++] = c;
    } else {
      line_ += c;
      ++cursor_;
    }
  }
}

void SevenZipLines::Flush(const std::function<void(const std::string&)>& on_line) { Finish(on_line); }

void SevenZipLines::Finish(const std::function<void(const std::string&)>& on_line) {
  while (!line_.empty() && line_.back() == ' ') line_.pop_back();
  if (!line_.empty()) on_line(line_);
  line_.clear();
  cursor_ = 0;
}

}  // namespace velmo
