/*
 * Reads INI files into a CSimpleIniA and writes them back as text through an atomic file write.
 */
#include "app/simple_ini.h"

#include "platform/files.h"

namespace velmo {

bool LoadIniFile(const std::filesystem::path& file, CSimpleIniA& ini) {
  ini.SetUnicode(true);
  ini.SetMultiKey(false);
  std::error_code ec;
  // An absent file, or one whose existence check fails, loads as an empty document.
  if (!std::filesystem::exists(file, ec)) return true;
  return ini.LoadFile(file.c_str()) >= 0;
}

bool SaveIniFile(const std::filesystem::path& file, const CSimpleIniA& ini) {
  std::string text;
  if (ini.Save(text) < 0) return false;
  return WriteFileAtomically(file, text);
}

}  // namespace velmo
