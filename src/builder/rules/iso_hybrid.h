#pragma once
// IsoHybrid: for images that wrap another image (an archive holding the real ISO). The
// inner image is extracted next to the outer one, into "tempFold", and the entry is
// pointed at it, so that its later rules (and the inventory) use the inner image.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/software.h"

namespace velmo {

class BuildJob;

// `mode` and `patterns` as for Extract; `number` is read and not otherwise used.
void IsoHybrid(BuildJob& th, Software& entry, const std::string& mode, const std::string& patterns,
               const std::string& number);

struct ExtractedFile {
  std::filesystem::path path;
  std::uintmax_t size = 0;
};
// Which extracted file becomes the entry's image: the only one when it is an ".iso"; of
// several, the only ".iso", else the largest ".iso", else the largest file. Nothing when
// no file fits.
std::optional<std::filesystem::path> ChooseInnerImage(const std::vector<ExtractedFile>& files);

}  // namespace velmo
