#include "catalogue/iso_ini.h"

#define SI_NO_CONVERSION
#include "app/simple_ini.h"

#include "platform/files.h"

namespace velmo {

bool WriteIsoIni(const std::filesystem::path& file, const std::vector<DispValue>& values) {
  CSimpleIniA ini;
  ini.SetUnicode(true);
  ini.SetMultiKey(false);
  std::error_code ec;
  if (std::filesystem::exists(file, ec) && ini.LoadFile(file.c_str()) < 0) return false;
  bool changed = false;
  for (const auto& v : values) {
    const char* section = v.disp == "u" ? "NotISO" : v.disp == "i" ? "NotUSB" : nullptr;
    if (!section || v.id.empty()) continue;
    const char* old = ini.GetValue(section, v.id.c_str(), nullptr);
    if (old && v.disp == old) continue;
    ini.SetValue(section, v.id.c_str(), v.disp.c_str());
    changed = true;
  }
  if (!changed) return true;
  std::string text;
  if (ini.Save(text) < 0) return false;
  return WriteFileAtomically(file, text);
}

}  // namespace velmo
