#pragma once
// The catalogue lists of a run: the derivation templates and the six pages' entries,
// with the versions read from the files.

#include <string>

#include "catalogue/software.h"

namespace velmo {

struct CatalogueVersions {
  std::string derivates, antivirus, utility, linux, windows, useful;
};

struct CatalogueLists {
  SoftwareList derivates;
  SoftwareList antivirus, utility, linux, windows, extra, useful;
  CatalogueVersions versions;

  // The list an entry of catalogue file `source_file` lives in ("QIX_AVR.xml", ...,
  // the Useful software files "QIX_SOF*.xml"); nullptr for an unknown file.
  SoftwareList* ListFor(const std::string& source_file);
  // The entry with that ID in the list of `source_file`.
  Software* Find(const std::string& id, const std::string& source_file);
  // The entry with that ID in any page.
  Software* FindAnywhere(const std::string& id);
  // The pages in their order: Antivirus, Utility, Linux, Windows, Extra, Useful software.
  SoftwareList* Page(int index);
  static constexpr int kPages = 6;
};

}  // namespace velmo
