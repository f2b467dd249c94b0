// Needs installed programs: md5sum sha1sum sha256sum 7z
// Digests of image files against the system's md5sum, sha1sum and sha256sum; HashJob's
// report; the typed-value comparison; the integrity test with the real 7-Zip.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/context.h"
#include "platform/process.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "support/tools_fixture.h"
#include "tools/file_digests.h"
#include "tools/hash_commands.h"
#include "tools/hash_job.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The first word of `tool FILE` (md5sum and its kin), or of `head -c N FILE | tool`.
std::string SystemDigest(const std::string& tool, const fs::path& file, std::int64_t prefix = -1) {
  ProcessOptions o;
  o.mode = LaunchMode::ReadHidden;
  // With a prefix, sh runs 'head -c N "$1" | tool' with the file passed as $1, so an odd file name
  // is never split or parsed by the shell, and only the first N bytes are hashed.
  ProcessResult r =
      prefix < 0
          ? RunProcess({tool, file.string()}, o)
          : RunProcess({"sh", "-c", "head -c " + std::to_string(prefix) + " \"$1\" | " + tool, "sh", file.string()}, o);
  EXPECT_TRUE(r.ok()) << r.command_line << ": " << r.output;
  // The tools print the digest and then a space before the name, or before '-' when reading
  // standard input, so the first word is the digest either way.
  return r.output.substr(0, r.output.find(' '));
}

// Writes size bytes from a fixed-seed xorshift sequence, the low byte of each step: the same size
// always gives the same bytes, and a longer file starts with a shorter one's bytes.
void WritePattern(const fs::path& file, std::size_t size) {
  std::ofstream out(file, std::ios::binary);
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    out.put(static_cast<char>(x));
  }
}

TEST(DigestFileTest, EqualsTheSystemToolsAcrossBlockEdges) {
  TempDir dir;
  // Around a 64-byte digest block, a 1 MiB file, and one that ends just past the 4 MiB
  // read block, so the last block is short and the two read buffers both serve.
  const std::size_t sizes[] = {0, 1, 63, 64, 65, 1 << 20, (4 << 20) * 2 + 3};
  // (4 << 20) * 2 + 3 is 8388611 bytes, two full 4 MiB reads and a 3-byte last one; size 0 checks
  // the digests of an empty file.
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    fs::path file = dir.path() / ("f" + std::to_string(size));
    WritePattern(file, size);
    FileDigests d = DigestFile(file);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bytes, size);
    EXPECT_EQ(d.md5, SystemDigest("md5sum", file));
    EXPECT_EQ(d.sha1, SystemDigest("sha1sum", file));
    EXPECT_EQ(d.sha256, SystemDigest("sha256sum", file));
  }
}

TEST(DigestFileTest, OneGibibyteSparseFile) {
  TempDir dir;
  fs::path file = dir.path() / "big.img";
  {
    std::ofstream out(file, std::ios::binary);
    out << "VELMO";  // not all zeros: the first block differs from the others
  }
  // resize_file extends the file with zeros up to 1 GiB without writing them.
  fs::resize_file(file, std::uintmax_t(1) << 30);
  FileDigests d = DigestFile(file);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.bytes, std::uint64_t(1) << 30);
  EXPECT_EQ(d.md5, SystemDigest("md5sum", file));
  EXPECT_EQ(d.sha1, SystemDigest("sha1sum", file));
  EXPECT_EQ(d.sha256, SystemDigest("sha256sum", file));
}

// A download still being written: the three digests cover the same bytes, the ones
// that were there when the file was opened.
TEST(DigestFileTest, FileBeingAppendedToIsReadOnceAndConsistently) {
  TempDir dir;
  fs::path file = dir.path() / "growing.iso";
  WritePattern(file, 24 << 20);
  std::atomic<bool> stop{false};
  // Appends up to 2000 chunks of 64 KiB while DigestFile runs, flushing each; the first byte
  // changes per chunk so the chunks differ.
  std::thread writer([&] {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    std::string chunk(64 << 10, 'x');
    for (int i = 0; i < 2000 && !stop; ++i) {
      chunk[0] = static_cast<char>(i);
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      out.flush();
    }
  });
  FileDigests d = DigestFile(file);
  stop = true;
  writer.join();
  ASSERT_TRUE(d.ok) << d.error;
  // At least the 24 MiB present before the writer started must have been read.
  ASSERT_GE(d.bytes, std::uint64_t(24) << 20);
  const auto n = static_cast<std::int64_t>(d.bytes);
  // The file may have grown since, so the system tools hash only the first d.bytes bytes.
  EXPECT_EQ(d.md5, SystemDigest("md5sum", file, n));
  EXPECT_EQ(d.sha1, SystemDigest("sha1sum", file, n));
  EXPECT_EQ(d.sha256, SystemDigest("sha256sum", file, n));
}

TEST(DigestFileTest, MissingFileFolderAndCancel) {
  TempDir dir;
  FileDigests missing = DigestFile(dir.path() / "nothing.iso");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("nothing.iso"), std::string::npos) << missing.error;
  // A folder is not readable as a file and fails too.
  EXPECT_FALSE(DigestFile(dir.path()).ok);
  fs::path file = dir.path() / "a.iso";
  WritePattern(file, 1000);
  std::atomic<bool> cancel{true};
  // The flag is set before the call, so the result is a failure with the error 'cancelled'.
  FileDigests cancelled = DigestFile(file, &cancel);
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.error, "cancelled");
}

// a and b hold the same 5000 bytes; c is a's bytes plus one more, so 'different' comes from the
// length and that last byte alone.
struct THashTest : ::testing::Test {
  TempDir dir;
  std::vector<std::string> lines;
  HashJob hash;
  fs::path a = dir.path() / "a.iso", b = dir.path() / "b.iso", c = dir.path() / "c.iso";
  void SetUp() override {
    WritePattern(a, 5000);
    WritePattern(b, 5000);
    WritePattern(c, 5001);
    hash.OnHashReport = [this](const std::string& text) { lines.push_back(text); };
  }
  // Start and then Wait, so each check sees a finished job; the same HashJob is run again in
  // loops.
  void Run() {
    hash.Start();
    hash.Wait();
  }
};

TEST_F(THashTest, OneFileReportsItsThreeDigests) {
  hash.FirstFile = a.string();
  bool done_called = false;
  // Takes any arguments, so the test only learns whether it was called.
  hash.OnHashDone = [&](auto&&...) { done_called = true; };
  Run();
  EXPECT_TRUE(hash.Succeeded);
  const std::vector<std::string> expected = {a.string(), "MD5: " + SystemDigest("md5sum", a),
                                             "SHA1: " + SystemDigest("sha1sum", a),
                                             "SHA256: " + SystemDigest("sha256sum", a)};
  // The file's path, then its three digests, each with a label.
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(hash.Md5Text, SystemDigest("md5sum", a));
  EXPECT_FALSE(done_called);  // ShowCompareForm is off
}

TEST_F(THashTest, TwoFilesSameAndDifferent) {
  struct Case {
    fs::path second;
    const char* verdict;
  } cases[] = {{a, "the same"}, {b, "the same"}, {c, "different"}};
  // The first case compares a with itself.
  for (const auto& one : cases) {
    SCOPED_TRACE(one.second);
    lines.clear();
    hash.FirstFile = a.string();
    hash.SecondFile = one.second.string();
    Run();
    // 4 lines for each file, an empty line before the second and one before the verdicts.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], one.second.string());
    EXPECT_EQ(lines[8], "SHA256: " + SystemDigest("sha256sum", one.second));
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], std::string("The md5 is ") + one.verdict);
    EXPECT_EQ(lines[11], std::string("The sha1 is ") + one.verdict);
    EXPECT_EQ(lines[12], std::string("The sha256 is ") + one.verdict);
  }
}

TEST_F(THashTest, CompareFormGetsTheDigestsAndAnUnreadableFileComparesNothing) {
  hash.FirstFile = a.string();
  hash.ShowCompareForm = true;
  std::string got_file, got_md5, got_sha1, got_sha256;
  hash.OnHashDone = [&](const std::string& f, const std::string& m, const std::string& s1, const std::string& s2) {
    got_file = f, got_md5 = m, got_sha1 = s1, got_sha256 = s2;
  };
  Run();
  EXPECT_EQ(got_file, a.string());
  EXPECT_EQ(got_md5, SystemDigest("md5sum", a));
  EXPECT_EQ(got_sha1, SystemDigest("sha1sum", a));
  EXPECT_EQ(got_sha256, SystemDigest("sha256sum", a));

  lines.clear();
  got_file.clear();
  // ShowCompareForm stays on; one unreadable file fails the job, OnHashDone is not called and no
  // verdict line is written.
  hash.SecondFile = (dir.path() / "gone.iso").string();
  Run();
  EXPECT_FALSE(hash.Succeeded);
  EXPECT_TRUE(got_file.empty());
  for (const auto& line : lines) EXPECT_EQ(line.find("The md5"), std::string::npos) << line;
}

TEST(TypedHashMessageTest, FilledValuesComparedWithoutRegardToCase) {
  const std::string md5 = "9e107d9d372bb6826bd81d3542a419d6", sha1 = "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
                    sha256 = "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592";
  auto upper = [](std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  };
  // Empty typed values give no line; each filled one gives a line, md5 before sha1 before sha256,
  // joined by newlines with none at the end.
  struct Case {
    std::string typed_md5, typed_sha1, typed_sha256, message;
  } cases[] = {
      {"", "", "", ""},
      {md5, "", "", "The md5 is the same"},
      {upper(md5), "", "", "The md5 is the same"},
      {"", upper(sha1), upper(sha256), "The sha1 is the same\nThe sha256 is the same"},
      // Upper case but one digit off: still another digest.
      {upper("8" + md5.substr(1)), "", "", "The md5 is different"},
      {"", sha1, "", "The sha1 is the same"},
      {md5, "0000", "", "The md5 is the same\nThe sha1 is different"},
      {"", "", sha256, "The sha256 is the same"},
      {md5, sha1, sha256 + " ", "The md5 is the same\nThe sha1 is the same\nThe sha256 is different"},
  };
  // Letter case is ignored, but a trailing space or a short value like '0000' makes a typed value
  // different.
  for (const auto& one : cases)
    EXPECT_EQ(TypedHashMessage(md5, sha1, sha256, one.typed_md5, one.typed_sha1, one.typed_sha256), one.message)
        << one.typed_md5 << "|" << one.typed_sha1 << "|" << one.typed_sha256;
}

struct HashCommandsTest : ::testing::Test {
  TempDir home;
  ScriptedUi ui;
  AppContext ctx{home.path(), ui};
  // The ISO folder lies inside the temporary home.
  void SetUp() override { ctx.iso_folder = home.path() / "ISO"; }
};

TEST_F(HashCommandsTest, IntegrityOfAGoodArchiveADamagedOneAndAPlainFile) {
  fs::path good = home.path() / "good.7z";
  std::string payload;
  // Varied comma-separated numbers, so the archive holds compressed data that truncation can
  // damage.
  for (int i = 0; i < 20000; ++i) payload += std::to_string(i * 7919 % 10007) + ",";
  MakeSevenZipArchive(good, {{"data.txt", payload}});
  EXPECT_TRUE(CheckImageIntegrity(ctx, good));
  // One message per check, naming the file.
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages.back().text, "File " + good.string() + " correct");
  // The activity panel ends empty, though the wait text must have been shown on the way.
  EXPECT_EQ(ui.status[kPanelActivity], "");
  EXPECT_NE(std::find(ui.status_history.begin(), ui.status_history.end(), "1|Wait a moment..."),
            ui.status_history.end());

  fs::path damaged = home.path() / "damaged.7z";
  fs::copy_file(good, damaged);
  // Half its size cuts the archive's data short.
  fs::resize_file(damaged, fs::file_size(good) / 2);
  fs::path plain = home.path() / "plain.iso";
  WritePattern(plain, 4096);
  for (const fs::path& bad : {damaged, plain}) {
    // A file that is no archive at all is reported corrupted as well.
    EXPECT_FALSE(CheckImageIntegrity(ctx, bad));
    EXPECT_EQ(ui.messages.back().text, "File " + bad.string() + " corrupted");
  }

  // Through the menu command: a cancelled choice tests nothing.
  ui.choices = {std::nullopt};
  EXPECT_FALSE(ChooseAndCheckIntegrity(ctx).has_value());
  ui.choices = {good.string()};
  // Choosing the good archive runs the check and returns its result.
  EXPECT_EQ(ChooseAndCheckIntegrity(ctx), std::optional<bool>(true));
}

TEST_F(HashCommandsTest, TwoFileChoiceStopsAtACancelledFirstChoice) {
  ui.choices = {std::nullopt, std::string("/never/asked.iso")};
  EXPECT_FALSE(ChooseImagesToCompare(ctx).has_value());
  EXPECT_EQ(ui.choices.size(), 1u);  // the second dialog was not opened
  ui.choices = {std::string("/x/first.iso"), std::nullopt};
  // A cancel in the second dialog also gives no pair.
  EXPECT_FALSE(ChooseImagesToCompare(ctx).has_value());
  ui.choices = {std::string("/x/first.iso"), std::string("/y/second.iso")};
  auto both = ChooseImagesToCompare(ctx);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->first, "/x/first.iso");
  EXPECT_EQ(both->second, "/y/second.iso");
}

}  // namespace
}  // namespace velmo
