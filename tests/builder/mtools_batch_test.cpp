/*
 * Tests how a list of file paths is cut into consecutive runs that share one folder, with at most
 * `most` files in each run. ParentOf gives a path's folder, and IsMcopyStartLine spots mcopy's
 * "Copying <name>" line.
 */
#include "builder/stick/mtools_batch.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// Joins the files of each run with spaces so runs compare as strings. A run is a first index plus
// a count into files.
std::vector<std::string> Runs(const std::vector<std::string>& files, std::size_t most = 256) {
  std::vector<std::string> out;
  for (const auto& run : RunsByFolder(files, most)) {
    std::string text;
    for (std::size_t i = run.first; i < run.first + run.count; ++i) text += (text.empty() ? "" : " ") + files[i];
    out.push_back(text);
  }
  return out;
}

TEST(MtoolsBatchTest, RunsKeepTheOrderAndSplitAtEveryChangeOfFolder) {
  EXPECT_TRUE(RunsByFolder({}).empty());
  // V/s/e breaks the V run, and V/f after it starts a new one: runs split at each change of folder
  // rather than grouping files by folder.
  EXPECT_EQ(Runs({"a", "b", "V/c", "V/d", "V/s/e", "V/f", "g"}),
            (std::vector<std::string>{"a b", "V/c V/d", "V/s/e", "V/f", "g"}));
  // Same name, other folder; a folder named like a file of the root.
  EXPECT_EQ(Runs({"x/a", "y/a", "x"}), (std::vector<std::string>{"x/a", "y/a", "x"}));
  // With most at 2, five files in one folder give runs of 2, 2 and 1.
  EXPECT_EQ(Runs({"f/1", "f/2", "f/3", "f/4", "f/5"}, 2), (std::vector<std::string>{"f/1 f/2", "f/3 f/4", "f/5"}));
}

TEST(MtoolsBatchTest, ParentAndStartLines) {
  EXPECT_EQ(ParentOf("VELMO/sub/file.c32"), "VELMO/sub");
  EXPECT_EQ(ParentOf("file"), "");
  EXPECT_TRUE(IsMcopyStartLine("Copying vesamenu.c32"));
  EXPECT_FALSE(IsMcopyStartLine("Disk full"));
  // "Copying" with no name after it is not a start line.
  EXPECT_FALSE(IsMcopyStartLine("Copying"));
}

}  // namespace
}  // namespace velmo
