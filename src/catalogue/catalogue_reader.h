#pragma once
// Reading the catalogue files of CFG/ into lists of Software: the category catalogues
// (Antivirus, Utility, Linux, Windows, Extra), the derivates and the Useful software.
//
// A catalogue file that exists but cannot be deciphered (wrong key, damaged file, a plain
// XML file in its place) is shown as "cripted with unknown key", copied to its name with
// ".bak" in CFG/ and deleted; the result then says that the program must end (the caller
// ends it; these functions never do). A file with a damaged line (one that does not
// decipher to text, a rule value that does not decipher, or the line where the document
// stops parsing) is treated the same way, with the file and the line named: a rule
// silently lost would give a build without the entry's menu.

#include <string>
#include <string_view>

#include "catalogue/catalogue_files.h"
#include "catalogue/software.h"

namespace velmo {

struct AppContext;

enum class CatalogueStatus { kRead, kMissing, kUnknownKey, kDamagedLine };

struct CatalogueRead {
  CatalogueStatus status = CatalogueStatus::kMissing;
  SoftwareList entries;
  // The catalogue version from the root's date attribute ("2025-03-14 10.30"), or "".
  std::string version;
  // The damaged line of a kDamagedLine file (numbered from 1).
  size_t damaged_line = 0;
  bool MustEnd() const { return status == CatalogueStatus::kUnknownKey || status == CatalogueStatus::kDamagedLine; }
};

// CFG/ + fileName. Entries are accepted when they name a known derivate, when their
// "supporto" contains "w" or "W", or when the file is QIX_EXT.xml; the others are
// dropped. "disp" values other than "ui" are written into CFG/ISO.ini.
CatalogueRead ReadCatalogue(AppContext& ctx, const std::string& fileName, const SoftwareList& derivates);
// CFG/ + fileName (QIX_DER.xml): the derivates whose "supporto" contains "w" or "W".
CatalogueRead ReadDerivates(AppContext& ctx, const std::string& fileName = kDerivatesFile);
// CFG/ + fileName (QIX_SOF.xml or QIX_SOF_my.xml): every entry.
CatalogueRead ReadUsefulSoftware(AppContext& ctx, const std::string& fileName);

// "2025-03-14-10:30" -> "2025-03-14 10.30"; a text not of four "-" parts stays as it is.
std::string CatalogueVersion(std::string_view date);
// True for a version as CatalogueVersion gives it: "YYYY-MM-DD hh.nn".
bool IsCatalogueVersion(std::string_view version);
// "antivirus AND rescue" -> "Antivirus And Rescue": ASCII letters only, blanks kept.
std::string TitleCase(std::string_view text);

}  // namespace velmo
