#pragma once
// The archive commands of the rule interpreter: Extract and its two variants, all run
// through 7-Zip with progress taken from its output, and the 4 GB check for FAT32.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

class BuildJob;

// Extracts each of the blank-separated `patterns` from `archive` with `mode` ("x" keeps
// folders, "e" flattens) into the build base (+ `subfolder`). An archive text that
// holds "Path_USB" names a file under the base; any other is a native path given by the
// program (the entry's image, the tools archive). Returns false only when a pattern
// with "sources" would put a file over 4 GB onto a FAT32 stick (the later patterns are
// then skipped); a missing archive is an error.log line and counts as done.
bool Extract(BuildJob& th, const std::string& archive, const std::string& mode, const std::string& patterns,
             const std::string& subfolder);

// Extract with a rule's archive F0: "Path_USB..." under the base, any other text under
// the program's working folder (the tools archive "VELMO_1", say). Result ignored.
void ExtractFromFile(BuildJob& th, const std::string& f0, const std::string& mode, const std::string& patterns,
                     const std::string& subfolder);

// Extract from base + F0 into F3, or into F0's own folder when F3 is empty.
void ExtractFromFileTemp(BuildJob& th, const std::string& f0, const std::string& mode, const std::string& patterns,
                         const std::string& f3);

// One 7-Zip extraction of one pattern into `destination`, with the progress of bars 1
// and 2 (and the space used on the target in a direct build) following the files as
// 7-Zip names them. Every output line goes to the report when `report_output` is set.
// Shared by Extract and IsoHybrid.
void RunSevenZipExtraction(BuildJob& th, const std::filesystem::path& archive, const std::string& mode,
                           const std::string& rule_pattern, const std::filesystem::path& destination,
                           bool report_output);
// The same for several patterns at once (one 7-Zip run extracts what each would).
void RunSevenZipExtraction(BuildJob& th, const std::filesystem::path& archive, const std::string& mode,
                           const std::vector<std::string>& rule_patterns, const std::filesystem::path& destination,
                           bool report_output);

// Adds `bytes` to the current entry's extracted bytes and moves the bars: bar 1 shows
// them capped at the image size - 1, bar 2 the bytes of the whole build / 1000.
void AddExtractedBytes(BuildJob& th, std::int64_t bytes);

}  // namespace velmo
