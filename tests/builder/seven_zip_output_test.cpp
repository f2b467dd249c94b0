/*
 * Checks the parsers for 7z output. ParseSevenZipListing turns a technical listing into path, size
 * and folder entries. SevenZipLines reassembles progress output that arrives in arbitrary blocks
 * into clean lines, and ExtractedPathOfLine takes the path from a "- " line. LastPercentIn reads
 * the final percentage drawn in one block.
 */
#include <gtest/gtest.h>

#include "builder/seven_zip_output.h"

namespace velmo {
namespace {

// Captured from 7-Zip 26.02: "7z l -slt -ssc- -- t.iso 'CASPER/*'".
const char* kListing =
    "\n7-Zip [64] 26.02 : Copyright (c) 1999-2026 Igor Pavlov : 2026-06-25\n"
    "\nScanning the drive for archives:\n1 file, 3377152 bytes (3298 KiB)\n\nListing archive: t.iso\n\n--\n"
    "Path = t.iso\nType = Iso\nPhysical Size = 3377152\nComment = \n{\nVolumeSpaceSize: 3377152\n}\n"
    "Created = 2026-12-13 13:48:35.00\n\n----------\n"
    "Path = casper\nFolder = +\nSize = 2048\nPacked Size = 2048\nModified = 2026-12-13 13:48:35\n\n"
    "Path = casper/vmlinuz\nFolder = -\nSize = 3000000\nPacked Size = 3000000\nModified = 2026-12-13 13:48:35\n"
    "Mode = \nSymbolic Link = \n\n"
    "Path = casper/file name with = sign\r\nFolder = -\r\nSize = 12\r\n\r\n";

TEST(SevenZipOutputTest, ListingGivesEntriesWithSizes) {
  auto entries = ParseSevenZipListing(kListing);
  // The block before the "----------" line describes the archive itself and gives no entry; the
  // last block, with CRLF ends, is read like the others.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].path, "casper");
  // "Folder = +" marks a folder.
  EXPECT_TRUE(entries[0].folder);
  EXPECT_EQ(entries[1].path, "casper/vmlinuz");
  EXPECT_EQ(entries[1].size, 3000000);
  EXPECT_FALSE(entries[1].folder);
  EXPECT_EQ(entries[2].path, "casper/file name with = sign");
  EXPECT_EQ(entries[2].size, 12);
  EXPECT_TRUE(ParseSevenZipListing("Path = x\nSize = 1\n").empty());  // no entry block
}

TEST(SevenZipOutputTest, ProgressRewritesAreAppliedLikeATerminal) {
  // "7z x -bb1 -bsp1": the percentage is drawn and wiped with backspaces, split
  // anywhere across the pipe's blocks.
  std::vector<std::string> blocks = {"Extracting archive: t.iso\n  0%\b\b\b\b    \b\b\b\b- cas",
                                     "per/vmlinuz\n 37% 1\b\b\b\b\b\b      \b\b\b\b\b\b",
                                     "- isolinux/isolinux.cfg\r\n\nEverything is Ok\n\nSize:       3000003"};
  // Feed keeps an unfinished line between blocks, which is how "- cas" and "per/vmlinuz" join into
  // one line.
  SevenZipLines lines;
  std::vector<std::string> got;
  auto add = [&](const std::string& line) { got.push_back(line); };
  for (const auto& block : blocks) lines.Feed(block, add);
  // Flush emits the final text that no line end closed.
  lines.Flush(add);
  // Text erased with backspaces, progress-only lines and empty lines all leave nothing behind.
  EXPECT_EQ(got, (std::vector<std::string>{"Extracting archive: t.iso", "- casper/vmlinuz", "- isolinux/isolinux.cfg",
                                           "Everything is Ok", "Size:       3000003"}));
  EXPECT_EQ(ExtractedPathOfLine(got[1]), "casper/vmlinuz");
  EXPECT_EQ(ExtractedPathOfLine("--"), std::nullopt);
  EXPECT_EQ(ExtractedPathOfLine("Size:       3000003"), std::nullopt);
}

TEST(SevenZipOutputTest, TheLastPercentageOfABlockIsFound) {
  struct Case {
    const char* block;
    std::optional<int> percent;
  } cases[] = {
      {"  0%\b\b\b\b    \b\b\b\b", 0},
      {" 37% 1 - casper/vmlinuz\b\b\b\b\b\b 52%\b\b\b\b", 52},
      {"\b\b\b\b100%", 100},
      {"33%", 33},                             // the block's start counts as a line start
      {"- files/50%off.txt\n", std::nullopt},  // in a name, after a letter: no progress
      {"Everything is Ok\n", std::nullopt},
      {" 250%", std::nullopt},
      {" 1234%", std::nullopt},
      {"", std::nullopt},
  };
  // Only a value of at most 100 counts, at a block or line start or after a blank or backspace;
  // when a block holds several, the last one wins.
  for (const auto& c : cases) EXPECT_EQ(LastPercentIn(c.block), c.percent) << c.block;
}

}  // namespace
}  // namespace velmo
