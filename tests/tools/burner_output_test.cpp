// The burner commands' readers over captured outputs of wodim, cdrecord and
// dvd+rw-mediainfo. (This machine has no optical drive: wodim's own answer to that is
// among the cases.)

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/burner.h"
#include "tools/burner_output.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// wodim -scanbus with two drives, the second a burner; and wodim on a machine without one.
constexpr const char* kScanTwo =
    "scsibus0:\n"
    "\t0,0,0\t  0) 'ATA     ' 'Samsung SSD 860 ' '2B6Q' Disk\n"
    "\t0,1,0\t  1) *\n"
    "scsibus1:\n"
    "\t1,0,0\t100) 'TSSTcorp' 'CDDVDW SH-224DB ' 'SB01' Removable CD-ROM\n"
    "\t1,1,0\t101) *\n"
    "scsibus2:\n"
    "\t2,0,0\t200) 'HL-DT-ST' 'DVDRAM GH24NSD1 ' 'LG00' Removable CD-ROM\n";
// wodim's answer with no SCSI driver reachable; the speed test below also uses it as text without
// any speed line.
constexpr const char* kScanNone =
    "wodim: No such file or directory. \n"
    "Cannot open SCSI driver!\n"
    "For possible targets try 'wodim --devices' or 'wodim -scanbus'.\n";

TEST(BurnerOutputTest, ScanbusTheLastCdRomLineWins) {
  ScanbusResult two = ParseScanbus(kScanTwo);
  // Of the two Removable CD-ROM lines the later one gives the device; the disk line and the '*'
  // slots are left out of lines.
  EXPECT_EQ(two.device, "2,0,0");
  ASSERT_EQ(two.lines.size(), 2u);
  // A kept line is the scanbus line minus its tabs, quotes and ')': '1,0,0' and '100' run
  // together, and the space padded inside the quoted model stays.
  EXPECT_EQ(two.lines[0], "1,0,0100 TSSTcorp CDDVDW SH-224DB  SB01 Removable CD-ROM");
  ScanbusResult none = ParseScanbus(kScanNone);
  EXPECT_EQ(none.device, "");
  EXPECT_TRUE(none.lines.empty());
}

TEST(BurnerOutputTest, CheckDriveVendorModelAndBurner) {
  const std::string burner =
      "Device type    : Removable CD-ROM\n"
      "Version        : 5\n"
      "Vendor_info    : 'HL-DT-ST'\n"
      "Identification : 'DVDRAM GH24NSD1 '\n"
      "Revision       : 'LG00'\n"
      "Device seems to be: Generic mmc2 DVD-R/DVD-RW.\n";
  DriveCheck a = ParseCheckDrive(burner);
  // A drive described as DVD-R/DVD-RW counts as a burner, one described as DVD-ROM below does not;
  // vendor and model lose their quotes and trailing spaces.
  EXPECT_TRUE(a.burner);
  EXPECT_EQ(a.vendor, "HL-DT-ST");
  EXPECT_EQ(a.model, "DVDRAM GH24NSD1");
  // cdrecord's German spelling, and a reader that cannot write.
  DriveCheck b = ParseCheckDrive(
      "Vendor_info    : 'ASUS    '\nIdentifikation : 'DVD-E818A9T     '\nDevice seems to be: Generic mmc2 DVD-ROM.\n");
  // The model comes from the 'Identifikation' line just as from 'Identification'.
  EXPECT_FALSE(b.burner);
  EXPECT_EQ(b.vendor, "ASUS");
  EXPECT_EQ(b.model, "DVD-E818A9T");
}

TEST(BurnerOutputTest, CdrecordMediaInfo) {
  MediaInfo info = ParseCdrecordMediaInfo(
      "Mounted media class:      DVD\n"
      "Mounted media type:       DVD+RW ReWritable\n"
      "Disk Is erasable\n"
      "data type:                standard\n"
      "disk status:              empty\n"
      "Remaining writable size:  2295104\n");
  EXPECT_EQ(info.media_class, "DVD");
  // Only the first word of the media type is kept.
  EXPECT_EQ(info.type, "DVD+RW");
  EXPECT_TRUE(info.erasable);
  EXPECT_EQ(info.erasable_lines, std::vector<std::string>{"Disk Is erasable"});
  EXPECT_EQ(info.status, "empty");
  EXPECT_TRUE(info.has_size);
  EXPECT_EQ(info.remaining_kb, 2295104);  // shown as FormatSize(n * 1024), not n * 2048
  MediaInfo odd = ParseCdrecordMediaInfo("Remaining writable size:  unknown\ndisk status: complete\n");
  // A size that is not a number still counts as given, with 0 kB; the status is found despite the
  // shorter spacing.
  EXPECT_TRUE(odd.has_size);
  EXPECT_EQ(odd.remaining_kb, 0);
  EXPECT_EQ(odd.status, "complete");
}

TEST(BurnerOutputTest, DvdMediaInfo) {
  // Each case: mediainfo text and the class, type, erasable flag, status and free kB expected from
  // it.
  struct Case {
    const char* text;
    const char* media_class;
    const char* type;
    bool erasable;
    const char* status;
    std::int64_t kb;
  } cases[] = {
      {"INQUIRY:                [HL-DT-ST][DVDRAM GH24NSD1][LG00]\n"
       " Mounted Media:         1Bh, DVD+R\n"
       " Disc status:           blank\n"
       " Free Blocks:           2295104*2KB\n",
       "DVD", "DVD+R", false, "empty", 4590208},
      {" Mounted Media:         1Ah, DVD+RW\n Disc status:           complete\n", "DVD", "DVD+RW", true, "complete", 0},
      {" Mounted Media:         41h, BD-R SRM\n Disc status:           blank\n", "BD", "BD-R", false, "empty", 0},
      {" Mounted Media:         0Ah, CD-RW\n Disc status:           appendable\n", "CD", "CD-RW", true, "appendable",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MediaInfo info = ParseDvdMediaInfo(c.text);
    EXPECT_EQ(info.media_class, c.media_class);
    // The type is the word after the hex code, so 'BD-R SRM' gives BD-R; the expected class is the
    // type's leading letters.
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.erasable, c.erasable);
    // 'blank' is expected as 'empty', the word the cdrecord reader gives.
    EXPECT_EQ(info.status, c.status);
    // Free blocks are 2 kB each: 2295104*2KB gives 2295104 × 2 = 4590208 kB; text with no Free
    // Blocks line gives 0.
    EXPECT_EQ(info.remaining_kb, c.kb);
  }
}

TEST(BurnerOutputTest, WriteSpeedsAsMultiplesOfTheMediaBase) {
  const std::string prcap =
      "  Maximum write speed:     7056 kB/s (CD  40x, DVD  5x)\n"
      "  Current write speed:     7056 kB/s (CD  40x, DVD  5x)\n"
      "  Number of supported write speeds: 3\n"
      "  Write speed # 0:  7056 kB/s CLV/PCAV (CD  40x, DVD  5x)\n"
      "  Write speed # 1:  5645 kB/s CLV/PCAV (CD  32x, DVD  4x)\n"
      "  Write speed # 2:     0 kB/s CLV/PCAV (CD   0x, DVD  0x)\n";
  EXPECT_EQ(ParseWriteSpeeds(prcap, "DVD"), (std::vector<int>{5, 4}));  // 7056 / 1385 = 5.09
  // Only the 'Write speed #' lines count, in their order, and the 0 kB/s one gives nothing, so
  // each list has two entries.
  EXPECT_EQ(ParseWriteSpeeds(prcap, "CD"), (std::vector<int>{40, 32}));
  // For BD both 7056 and 5645 kB/s are expected as 1.
  EXPECT_EQ(ParseWriteSpeeds(prcap, "BD"), (std::vector<int>{1, 1}));
  EXPECT_EQ(SpeedBase("HD-DVD"), 176);
  EXPECT_TRUE(ParseWriteSpeeds(kScanNone, "CD").empty());
}

TEST(BurnerOutputTest, DriveNodeFromTheScsiAddress) {
  TempDir sys;
  fs::create_directories(sys.path() / "2:0:0:0" / "device" / "block" / "sr0");
  // The sysfs folder for 2,0,0 is named 2:0:0:0, the commas as colons plus ':0', and its
  // device/block/sr0 names the node.
  EXPECT_EQ(DriveNode("2,0,0", sys.path().string()), "/dev/sr0");
  EXPECT_EQ(DriveNode("1,0,0", sys.path().string()), "");
  // A /dev path passes through unchanged without any sysfs entry; a two-part or non-numeric
  // address gives empty.
  EXPECT_EQ(DriveNode("/dev/sr1", sys.path().string()), "/dev/sr1");
  EXPECT_EQ(DriveNode("2,0", sys.path().string()), "");
  EXPECT_EQ(DriveNode("a,b,c", sys.path().string()), "");
}

TEST(BurnerOutputTest, BurnAndEraseCommandLines) {
  // Each option is its own argument, so the ISO path with a space stays one; speed leads, and
  // device and image close the list.
  EXPECT_EQ(BurnArguments("8", "1,0,0", "/iso/my velmo.iso"),
            (std::vector<std::string>{"speed=8", "-v", "-dao", "driveropts=burnfree", "-eject", "dev=1,0,0",
                                      "/iso/my velmo.iso"}));
  EXPECT_EQ(EraseArguments("1,0,0"), (std::vector<std::string>{"blank=minimal", "dev=1,0,0"}));
}

}  // namespace
}  // namespace velmo
