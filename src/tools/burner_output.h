#pragma once
// What the burning commands read from the output of wodim (cdrecord's Linux
// counterpart) and of dvd+rw-mediainfo: pure functions over the captured text, so that
// every rule is tested without a drive.

#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

// "-scanbus": every line that contains "CD-ROM" names a drive; the device address is the
// line's first word (up to a space, then up to a tab); the last such line wins. The
// report lines are the matching lines with tabs, ")" and "'" removed.
struct ScanbusResult {
  std::string device;  // empty: no drive
  std::vector<std::string> lines;
};
ScanbusResult ParseScanbus(const std::string& output);

// "-checkdrive": a "D-RW" line marks a burner; "Vendor_info" and "Identification" (or
// "Identifikation") lines give vendor and model (the second "'"-separated part, trimmed).
struct DriveCheck {
  bool burner = false;
  std::string vendor, model;
};
DriveCheck ParseCheckDrive(const std::string& output);

// The medium in the drive.
struct MediaInfo {
  std::string media_class;  // "CD", "DVD", "BD"
  std::string type;         // "DVD+RW", "CD-R" ...
  std::vector<std::string> erasable_lines;
  bool erasable = false;
  bool has_size = false;
  std::int64_t remaining_kb = 0;  // the remaining writable size, in KiB
  std::string status;             // "empty" for a blank disc
};
// cdrecord's "-media-info" lines: "Mounted media class:", "Mounted media type:", lines
// with "erasable", "Remaining writable size:" (a number; FormatSize of n x 1024 is shown)
// and "disk status:".
MediaInfo ParseCdrecordMediaInfo(const std::string& output);
// dvd+rw-mediainfo, which Linux has where wodim has no "-media-info": " Mounted Media:
// 1Ah, DVD+RW", " Disc status: blank" ("blank" is the "empty" of cdrecord), " Free
// Blocks: N*2KB" and " Disc is erasable" (or an "RW"/"RE" medium).
MediaInfo ParseDvdMediaInfo(const std::string& output);

// "-prcap": each line containing "  Write speed" gives the speed in kB/s as its fifth
// space-separated word; the multiple is round(speed / base), base 176 for "CD", 1385 for
// "DVD", 5645 for "BD" (and 176 for any other class). Speeds of 0 are left out.
std::vector<int> ParseWriteSpeeds(const std::string& output, const std::string& media_class);
int SpeedBase(const std::string& media_class);

}  // namespace velmo
