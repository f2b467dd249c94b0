/*
 * Copies or places a file for the current entry while driving bar 1. CopyWithProgress copies block
 * by block and adds each block's new bytes to the build's total. PlaceWithProgress first asks
 * th.Placed to put a link in place of the file, and falls back to a real copy when the build is
 * direct, the source is not a regular file, or placing is refused.
 */
#include "builder/copy_progress.h"

#include <algorithm>

#include "app/context.h"
#include "builder/build_job.h"
#include "platform/copy_file.h"

namespace velmo {

bool CopyWithProgress(BuildJob& th, const std::filesystem::path& source, const std::filesystem::path& destination) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(source, ec);
  th.NotifyBar1Position(0);
  if (!ec && size != 0) th.NotifyBar1Max(static_cast<std::int64_t>(size));
  std::string failure;
  // A link left by an earlier placing is replaced, never written through.
  if (th.Placed.IsPlaced(destination)) std::filesystem::remove(destination, ec);
  // Every block written counts for the build's bytes too.
  std::int64_t counted = 0;
  bool ok = CopyFileInBlocks(
      source, destination,
      [&th, &counted](std::int64_t done) {
        th.NotifyBar1Position(done);
        // `counted` holds the last total already shared, so each callback shares only the
        // difference: totals of 65536 and then 131072 share 65536 each time.
        if (done > counted) th.ShareWritten(done - counted);
        counted = std::max(counted, done);
      },
      &failure);
  // A failed copy is logged and fails the entry, both with the reason the copy gave.
  if (!ok) {
    th.ctx.log.WriteLog("Copy: " + failure);
    th.FailEntry("copy failed: " + failure);
  }
  return ok;
}

bool PlaceWithProgress(BuildJob& th, const std::filesystem::path& source, const std::filesystem::path& destination) {
  std::error_code ec;
  if (th.options.Direct || !std::filesystem::is_regular_file(source, ec))
    return CopyWithProgress(th, source, destination);
  const auto size = std::filesystem::file_size(source, ec);
  if (!th.Placed.Place(source, destination)) return CopyWithProgress(th, source, destination);
  // A placed file writes no bytes, so bar 1 goes from 0 straight to the full size.
  th.NotifyBar1Position(0);
  if (!ec && size != 0) {
    th.NotifyBar1Max(static_cast<std::int64_t>(size));
    th.NotifyBar1Position(static_cast<std::int64_t>(size));
  }
  return true;
}

}  // namespace velmo
