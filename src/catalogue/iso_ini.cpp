/*
 * Loads the ini, sets a NotISO or NotUSB key for each "u" or "i" value with an ID, and saves only
 * when a value differed; a failed load returns false without writing.
 */
#include "catalogue/iso_ini.h"

#define SI_NO_CONVERSION
#include "app/simple_ini.h"

namespace velmo {

bool WriteIsoIni(const std::filesystem::path& file, const std::vector<DispValue>& values) {
  CSimpleIniA ini;
  if (!LoadIniFile(file, ini)) return false;
  bool changed = false;
  for (const auto& v : values) {
    const char* section = v.disp == "u" ? "NotISO" : v.disp == "i" ? "NotUSB" : nullptr;
    if (!section || v.id.empty()) continue;
    const char* old = ini.GetValue(section, v.id.c_str(), nullptr);
    if (old && v.disp == old) continue;
    ini.SetValue(section, v.id.c_str(), v.disp.c_str());
    changed = true;
  }
  // A pass where every value already matched writes nothing and still succeeds.
  if (!changed) return true;
  return SaveIniFile(file, ini);
}

}  // namespace velmo
