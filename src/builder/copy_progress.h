#pragma once
// CopyWithProgress: the copy of large files (images, whole folders of an image) with
// bar 1 following the bytes written.

#include <filesystem>

namespace velmo {

class BuildJob;

// Copies `source` over `destination` (created, or reused and resized to the source's
// size) in blocks of 1 MiB; bar 1 gets position 0 and, for a non-empty file, maximum =
// the size, then the position after every block. The image is never read whole into
// memory. False when a file could not be opened or a block not written.
bool CopyWithProgress(BuildJob& th, const std::filesystem::path& source, const std::filesystem::path& destination);

// The same for a file that goes onto the medium unchanged: in a build through the
// temporary folder a link stands in for it (th.Placed) and bar 1 goes straight to the
// end; a direct build, or a temporary folder that holds no links, copies it.
bool PlaceWithProgress(BuildJob& th, const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace velmo
