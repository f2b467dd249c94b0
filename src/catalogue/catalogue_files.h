/*
 * Names the catalogue's files under CFG/: one catalogue per software page, plus the service,
 * derivates and tools files and the loaded-ISO, charger and ISO.ini files.
 */
#pragma once
// Names of the files in CFG/ that the catalogue owns.

namespace velmo {

inline constexpr const char* kServiceFile = "QIX.xml";
inline constexpr const char* kAntivirusCatalogue = "QIX_AVR.xml";
inline constexpr const char* kUtilityCatalogue = "QIX_UTI.xml";
inline constexpr const char* kLinuxCatalogue = "QIX_LNX.xml";
inline constexpr const char* kWindowsCatalogue = "QIX_WIN.xml";
inline constexpr const char* kExtraCatalogue = "QIX_EXT.xml";
inline constexpr const char* kUsefulCatalogue = "QIX_SOF.xml";
// This name and the one above both contain "QIX_SOF", so CatalogueLists::ListFor sends either file
// to the useful list.
inline constexpr const char* kUserUsefulCatalogue = "QIX_SOF_my.xml";
inline constexpr const char* kDerivatesFile = "QIX_DER.xml";
inline constexpr const char* kToolsCatalogue = "QIX_TLS.xml";
inline constexpr const char* kIsoLoadedFile = "iso_loaded.xml";
inline constexpr const char* kChargerFile = "charger.xml";
inline constexpr const char* kIsoIniFile = "ISO.ini";

}  // namespace velmo
