#pragma once
// The archive operations every part of the program shares, all run through 7-Zip
// ("7z" of p7zip-full, 7-Zip 26 here). 7-Zip's exit code is not what decides: success
// is judged by the files that result or by the words of its output. Each call blocks
// the calling thread while 7-Zip runs; any thread may call them.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace velmo {

struct AppContext;

// A pattern or member name as 7-Zip on this system wants it: "\" becomes "/" (7-Zip
// on Linux takes "\" as part of a name), and a last part "*.*" becomes "*" (on Windows
// "*.*" also matches names without a dot; here it would not).
std::string ArchivePattern(std::string_view pattern);

// `ExtractArchive`: runs 7z `command` ("x" keeps folders, "e" flattens) on `archive`
// with "-y" and "-ssc-", the optional `switch_or_mask` (a switch when it begins with
// "-", else a member mask) and "-o" + `output` (the archive's folder when empty). Logs
// "Procedure: extract archive " + archive and reports " ...Extracting from " + archive.
// An archive in the program folder named "regole.zip" shows the update texts on panel
// 1; after an archive whose name holds "regole" the update post-processing runs (see
// SetUpdatePostProcess). With `delete_after` the archive is deleted at the end.
ProcessResult ExtractArchive(AppContext& ctx, const std::filesystem::path& archive, const std::string& command,
                             const std::string& switch_or_mask, const std::filesystem::path& output, bool delete_after);

// The archive to take tools-archive files from. VELMO_1 is one solid LZMA block, so each
// 7z run over it unpacks everything up to the files it wants, and a build runs 7z about
// ten times over it: a copy stored without compression, tools/VELMO_1.stored (made once
// and made again when VELMO_1 changes), holds the same files in the same layout and gives
// them at the speed of a copy. VELMO_1 itself when the copy cannot be made.
std::filesystem::path ToolsArchiveForExtraction(AppContext& ctx);

// One member (or pattern) of the tools archive ProgramFolder/VELMO_1, the way every
// part takes its files from it: "7z <command> VELMO_1 -y -ssc- <pattern> -o<output>",
// waited for, nothing reported. Success shows in the files that arrive.
ProcessResult ExtractFromToolsArchive(AppContext& ctx, const std::string& pattern, const std::filesystem::path& output,
                                      const std::string& command = "e");

// The step the catalogue update adds after its archive is unpacked. One per process,
// set at start-up; empty (the default) does nothing.
using ArchivePostProcess = std::function<void(AppContext& ctx, const std::filesystem::path& archive)>;
void SetUpdatePostProcess(ArchivePostProcess post_process);

// `TestArchive`: false for a missing file (7-Zip is not run); else "7z t" and true when
// 7-Zip says "Everything is Ok". Then waits (at most 20 x 50 ms) while the file is in use.
bool TestArchive(AppContext& ctx, const std::filesystem::path& file);

// Whether 7-Zip opens `file` as a disc or disk image (IsDiscOrDiskImageType); nothing
// when 7-Zip is not there to say. Only the archive's own block is listed, not its files.
std::optional<bool> OpensAsDiscImage(AppContext& ctx, const std::filesystem::path& file);

// `ArchiveContains`: true when a member line of "7z l archive" contains `name` ("\" in
// `name` is taken as "/"). The header lines, which name the archive itself, do not count.
bool ArchiveContains(AppContext& ctx, const std::string& name, const std::filesystem::path& archive);

// `WimFitsFat32`: lists "sources/*.wim" of the image; false when one is larger than
// 4,294,967,296 bytes, each such one written to the log, the critical log and the
// report as image + " contain file " + name + " greater than 4gb!". True without 7-Zip.
// The report line goes to `report` when given (a build reports through its thread),
// else to the UiPort.
bool WimFitsFat32(AppContext& ctx, const std::filesystem::path& image,
                  const std::function<void(const std::string& line)>& report = {});

}  // namespace velmo
