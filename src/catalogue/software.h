#pragma once
// One catalogue entry and one rule-script command, plain records with public fields.

#include <memory>
#include <string>
#include <vector>

namespace velmo {

struct Rule {
  std::string Name;   // the command name ("Extract", "TestoDaSost", ...)
  std::string Value;  // its argument text, deciphered
};

struct Software {
  std::string ID;
  std::string Name;
  bool IsDerivate = false;
  std::string Derivata;
  std::string NameISO;  // image file name the entry expects
  std::string IsoFile;  // assigned image file name
  std::string Version;
  std::string IsoVersion;
  std::string IsoPath;  // folder of the assigned image, ending with a separator
  std::string TextHelp;
  std::string LinkDownload;
  std::string LinkHome;
  std::string SHA256;  // optional: the hex SHA-256 a downloaded image must have
  bool HasCategory = false;
  std::vector<std::string> Categories;
  std::vector<Rule> Rules;
  std::string SourceFile;  // "QIX_AVR.xml", ...
  bool HasTipo = false;
  std::string Tipo;
  std::string DirEstrazione;
  bool CreaPersistenza = false;
  std::string Persistence;
  bool Overwrite = false;
  std::string NomeSoftware;
  std::string NomeBCD;
  std::string NomeWim;
  std::string NomeMenuPE;
  std::string Note;
  bool Installed = false;

  // Copying a Software clones every field, rules included.
  // True when IsoPath + IsoFile names an existing file.
  bool HasImage() const;
  std::string ImagePath() const { return IsoPath + IsoFile; }
};

using SoftwareList = std::vector<Software>;

}  // namespace velmo
