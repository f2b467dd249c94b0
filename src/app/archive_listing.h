#pragma once
// Reading the output of "7z l" and "7z t" (pure functions, tested on captured output).
//
// A listing line has fixed columns:
//   2024-01-01 00:00:00 ....A      2392304      2231275  boot/grub/fonts/unicode.pf2
//   date       time     attr          size   compressed  name
// The dash line under the header gives the columns; "-ba" leaves header and dashes out
// and the usual columns are assumed. Splitting at blanks would go wrong: the compressed
// column is blank for all but the first file of a solid block, a member without a time
// has blank date and time, and names may hold blanks. On UDF the compressed column is
// rounded up to 2048, so sizes always come from the size column.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct ArchiveMember {
  std::string name;                   // as 7-Zip prints it, "/" separated
  std::optional<std::uint64_t> size;  // the size column; nothing when blank
  bool folder = false;                // attribute "D"
  std::string line;                   // the whole listing line
};

std::vector<ArchiveMember> ParseArchiveListing(std::string_view output);

// True when 7-Zip's output holds its success line "Everything is Ok" (a line of its
// own, so that a file named "Everything..." in the header does not count).
bool OutputSaysEverythingIsOk(std::string_view output);

// The type 7-Zip opened a file as: the first "Type = " line of a "7z l -slt" listing
// ("Iso", "Udf", "MBR" ...), "" when it could not open the file at all.
std::string ListingArchiveType(std::string_view output);

// Whether 7-Zip's type names a disc or disk image: an optical disc's file system (ISO
// 9660, UDF), a partitioned or plain disk (MBR, GPT, Apple, FAT, NTFS, ext, HFS,
// SquashFS) or a virtual disk (VHD, VHDX, VMDK, VDI, QCOW, DMG). Not an archive such as
// Zip or 7z, nor an executable.
bool IsDiscOrDiskImageType(std::string_view type);

// FAT32 holds files up to 4 GiB - 1 byte; a member of exactly 4 GiB is let through as
// the Windows program did (the build's copy then reports the error).
inline constexpr std::uint64_t kFat32FileLimit = 4294967296ULL;

// The members under "sources/" (any case) whose size is above kFat32FileLimit.
std::vector<ArchiveMember> WimsOverFat32Limit(const std::vector<ArchiveMember>& members);

}  // namespace velmo
