#pragma once
// A complete program folder for tests, made from the sources: CFG/ with the default
// catalogue (data/catalogue/, enciphered with the default key), a small tools archive
// VELMO_1 holding menu.lst, and languages/ with the translations of data/languages/.

#include <filesystem>
#include <string>

namespace velmo {

// Fills `folder` (created when missing). Returns the catalogue key used.
std::string MakeProgramFolder(const std::filesystem::path& folder);

// Writes a plain maintainer-form catalogue file enciphered into `out` under the default key.
void EncipherInto(const std::filesystem::path& plain, const std::filesystem::path& out);

}  // namespace velmo
