#pragma once
// A FAT32 stick image reached through mtools, never mounted: the file system is the
// first FAT partition of the image's MBR table, or the whole file when it has no table.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "builder/stick/target_volume.h"

namespace velmo {

// Opens `image`; with `create_size` > 0 and no such file, first creates it as a stick
// image of that many bytes (CreateStickImage). Nothing, with `error` set, when the
// file is missing, cannot be created or holds no FAT file system mtools can read.
std::unique_ptr<TargetVolume> OpenImageVolume(const std::filesystem::path& image, std::int64_t create_size,
                                              std::string& error);

// "4G", "512M", "2048K" or bytes; 0 when the text is no size.
std::int64_t ParseImageSize(const std::string& text);

}  // namespace velmo
