/*
 * Tells whether IsoPath + IsoFile names an existing regular file; a filesystem error counts as no.
 */
#include "catalogue/software.h"

#include <filesystem>

namespace velmo {

bool Software::HasImage() const {
  if (IsoFile.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(IsoPath + IsoFile), ec);
}

}  // namespace velmo
