#include <gtest/gtest.h>

#include "app/archive_listing.h"

namespace velmo {
namespace {

// "7z l" of a solid 7z archive (7-Zip 26.02): the compressed column is blank for all but
// the first file of the block.
const char* kSolid7z = R"(
7-Zip [64] 26.02 : Copyright (c) 1999-2026 Igor Pavlov : 2026-06-25
p7zip Version 16.02 (locale=C.UTF-8,Utf16=on,HugeFiles=on,64 bits,2 CPUs Oxide Virtual Turin-like Processor (B00F21)  (LP))

Scanning the drive for archives:
1 file, 5283 bytes (6 KiB)

Listing archive: /tmp/Everything-menu.lst.7z

--
Path = /tmp/Everything-menu.lst.7z
Type = 7z
Physical Size = 5283
Headers Size = 270
Method = LZMA2:6k
Solid = +
Blocks = 1

   Date      Time    Attr         Size   Compressed  Name
------------------- ----- ------------ ------------  ------------------------
2026-12-13 13:49:29 D....            0            0  ISO
2026-12-13 13:49:29 ....A            2         5013  ISO/isolinux/VELMO/VELMO.png
2026-12-13 13:49:29 ....A            3               menu.lst
2026-12-13 13:49:29 ....A         5000               sources/install.wim
------------------- ----- ------------ ------------  ------------------------
2026-12-13 13:49:29               5009         5013  3 files, 1 folders
)";

// "7z l" of a UDF image made by genisoimage -udf: folders have a blank size, the
// compressed column is rounded up to 2048, names hold blanks; the header block has
// lines of its own ("  Size: 43008").
const char* kUdf =
    "Listing archive: u.iso\r\n"
    "--\r\n"
    "Path = u.iso\r\n"
    "Type = Udf\r\n"
    "{\r\n"
    "Partitions:\r\n"
    "  Size: 43008\r\n"
    "}\r\n"
    "\r\n"
    "   Date      Time    Attr         Size   Compressed  Name\r\n"
    "------------------- ----- ------------ ------------  ------------------------\r\n"
    "2026-12-13 14:25:16 D....                            sources\r\n"
    "2026-12-13 14:25:16 .....         3000         4096  sources/install.wim\r\n"
    "2026-12-13 14:25:16 D....                            with space\r\n"
    "2026-12-13 14:25:16 .....            2         2048  with space/a b.txt\r\n"
    "                    .....           10         2048  no date.txt\r\n"
    "------------------- ----- ------------ ------------  ------------------------\r\n"
    "2026-12-13 14:25:16               3012         8192  3 files, 2 folders\r\n";

// "7z l -ba": member lines only.
const char* kBare =
    "2024-01-01 00:00:00 D....            0            0  efi\n"
    "2024-01-01 00:00:00 ....A       316264               efi/boot/refind_x64.efi\n"
    "2024-01-01 00:00:00 ....A          440               mbr/mbr.bin";

TEST(ArchiveListingTest, MembersFromEveryShape) {
  struct Expect {
    std::string name;
    std::optional<std::uint64_t> size;
    bool folder;
  };
  struct Case {
    const char* label;
    const char* output;
    std::vector<Expect> members;
  } cases[] = {
      {"solid 7z",
       kSolid7z,
       {{"ISO", 0, true},
        {"ISO/isolinux/VELMO/VELMO.png", 2, false},
        {"menu.lst", 3, false},
        {"sources/install.wim", 5000, false}}},
      {"udf",
       kUdf,
       {{"sources", std::nullopt, true},
        {"sources/install.wim", 3000, false},
        {"with space", std::nullopt, true},
        {"with space/a b.txt", 2, false},
        {"no date.txt", 10, false}}},
      {"-ba", kBare, {{"efi", 0, true}, {"efi/boot/refind_x64.efi", 316264, false}, {"mbr/mbr.bin", 440, false}}},
      {"not an archive", "ERROR: x.iso\nCannot open the file as archive\n\nErrors: 1\n", {}},
  };
  for (const auto& c : cases) {
    auto members = ParseArchiveListing(c.output);
    ASSERT_EQ(members.size(), c.members.size()) << c.label;
    for (size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(members[i].name, c.members[i].name) << c.label;
      EXPECT_EQ(members[i].size, c.members[i].size) << c.label << " " << members[i].name;
      EXPECT_EQ(members[i].folder, c.members[i].folder) << c.label << " " << members[i].name;
    }
  }
}

TEST(ArchiveListingTest, EverythingIsOkOnlyAsItsOwnLine) {
  EXPECT_TRUE(OutputSaysEverythingIsOk("Testing archive: a.iso\n--\nPath = a.iso\n\nEverything is Ok\n\nFiles: 2\n"));
  EXPECT_TRUE(OutputSaysEverythingIsOk("Everything is Ok\r\n"));
  // A damaged image, and a file whose own name holds the words.
  EXPECT_FALSE(OutputSaysEverythingIsOk("ERROR: Data Error : casper/vmlinuz\n\nSub items Errors: 1\n"));
  EXPECT_FALSE(
      OutputSaysEverythingIsOk("Testing archive: /isos/Everything is Ok.iso\nCannot open the file as archive\n"));
}

// "7z l -slt" with a member name that matches nothing: the archive's own block names its
// type; a file 7-Zip cannot open has none.
TEST(ArchiveListingTest, TheTypeAFileOpensAs) {
  struct Case {
    const char* output;
    const char* type;
    bool image;
  } cases[] = {
      {"Listing archive: rescue.iso\n\n--\nPath = rescue.iso\nType = Iso\nPhysical Size = 5081088\n\n----------\n",
       "Iso", true},
      {"--\r\nPath = win.iso\r\nType = Udf\r\n----------\r\n", "Udf", true},
      {"--\nPath = stick.img\nType = MBR\n----------\nPath = 0.fat\nType = FAT\n", "MBR", true},
      {"--\nPath = notes.zip\nType = zip\n----------\n", "zip", false},
      {"Listing archive: notes.iso\n\nERROR: notes.iso : Cannot open the file as archive\n", "", false},
      // A member's "Type" is not the archive's.
      {"--\nPath = x\n----------\nPath = inner.iso\nType = Iso\n", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListingArchiveType(c.output), c.type) << c.output;
    EXPECT_EQ(IsDiscOrDiskImageType(ListingArchiveType(c.output)), c.image) << c.output;
  }
  for (const char* type : {"GPT", "fat", "NTFS", "Ext", "VHDX", "Dmg"})
    EXPECT_TRUE(IsDiscOrDiskImageType(type)) << type;
  for (const char* type : {"7z", "Rar", "PE", "ELF", "gzip"}) EXPECT_FALSE(IsDiscOrDiskImageType(type)) << type;
}

TEST(ArchiveListingTest, Fat32LimitIsFourGibibytes) {
  auto line = [](std::uint64_t size, const std::string& name) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "2024-05-01 10:00:00 .....  %11llu   %10s  %s\n",
                  static_cast<unsigned long long>(size), "4294969344", name.c_str());
    return std::string(buf);
  };
  struct Case {
    std::uint64_t size;
    std::string name;
    bool over;
  } cases[] = {
      {4294967296ULL, "sources/install.wim", false},  // exactly 4 GiB passes
      {4294967297ULL, "sources/install.wim", true},   // one byte more does not
      {9000000000ULL, "SOURCES/BOOT.WIM", true},      // names on a Windows image may be upper case
      {9000000000ULL, "other/install.wim", false},    // only the sources folder counts
  };
  for (const auto& c : cases) {
    std::string listing = "------------------- ----- ------------ ------------  ------------------------\n" +
                          line(c.size, c.name) +
                          "------------------- ----- ------------ ------------  ------------------------\n";
    auto members = ParseArchiveListing(listing);
    ASSERT_EQ(members.size(), 1u) << listing;
    EXPECT_EQ(members[0].size, c.size);
    EXPECT_EQ(WimsOverFat32Limit(members).size(), c.over ? 1u : 0u) << c.size << " " << c.name;
  }
}

}  // namespace
}  // namespace velmo
