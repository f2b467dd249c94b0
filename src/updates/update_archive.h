#pragma once
// Unpacking an update archive safely. Before anything is written, the technical listing
// of 7-Zip ("7z l -slt") is read and the archive refused when a member's path is
// absolute or climbs out of its folder ("..") or when a member is a link, a device or
// any other special file. The archive is then unpacked into an empty staging folder,
// and the staged tree is checked again (regular files and folders only) before any of
// it is used. The program's own files are not touched here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct AppContext;

struct UpdateArchiveMember {
  std::string path;
  bool folder = false;
  std::string attributes;  // 7-Zip's text, e.g. "A", "D drwxr-xr-x", " lrwxrwxrwx"
};

// The members of a "7z l -slt" listing (pure): the blocks after the "----------" line.
std::vector<UpdateArchiveMember> ParseTechnicalListing(std::string_view output);

// Why a member may not be unpacked, or nothing when it may (pure).
std::optional<std::string> UnsafeMemberReason(const UpdateArchiveMember& member);

struct StageResult {
  bool ok = false;
  std::string reason;  // why not
};

// Lists and checks `archive`, unpacks it into `stage` (emptied first; through
// ExtractArchive, so the usual log and report lines appear) and checks the result.
// On failure `stage` is removed again.
StageResult StageUpdateArchive(AppContext& ctx, const std::filesystem::path& archive,
                               const std::filesystem::path& stage);

}  // namespace velmo
