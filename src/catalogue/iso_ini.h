#pragma once
// CFG/ISO.ini, written while catalogues are read: section "NotISO" holds the IDs of
// entries that may only go on a stick (disp "u"), section "NotUSB" those that may only
// go into an image build (disp "i"); key = ID, value = the disp text.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmo {

struct DispValue {
  std::string id;
  std::string disp;
};

// Records every "u" and "i" of `values` in one pass over the file (other values are
// ignored); the file is rewritten only when something changed. False on a write failure.
bool WriteIsoIni(const std::filesystem::path& file, const std::vector<DispValue>& values);

}  // namespace velmo
