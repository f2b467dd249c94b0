#pragma once
// The maintainer's form of a catalogue file: plain XML in which the rule values
// ("regola" texts) are plain too, so that the whole file can be read and edited. The
// stored form has every "regola" text enciphered with CipherText and then every line of
// the document enciphered (enciphered_file.h). Comments of the plain form are not kept.

#include <filesystem>
#include <string>

namespace velmo {

struct TransformResult {
  bool ok = false;
  std::string error;  // what went wrong, for the maintainer
  std::string text;   // the output itself when `out` is "-" (standard output)
};

// `out` is written whole through a temporary name; it must not be a symbolic link or a
// device, and its folder must exist (nothing is created). "-" gives the output in `text`
// instead, for the caller to print.

// Plain file -> stored file, under `key`.
TransformResult EncipherCatalogueFile(const std::filesystem::path& in, const std::filesystem::path& out,
                                      const std::string& key);
// Stored file -> plain file, under `key`.
TransformResult DecipherCatalogueFile(const std::filesystem::path& in, const std::filesystem::path& out,
                                      const std::string& key);

}  // namespace velmo
