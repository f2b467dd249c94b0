#pragma once
// CFG/QIX.xml, the service file of the catalogue: the service's release number and the
// addresses of the maker's pages. Layout (after deciphering):
//
//   <qix date="2025-03-14-10:30">
//     <item name="release_velmo">1.0.4</item>
//     <item name="link_velmo">https://...</item>
//     ...
//   </qix>
//
// Every child of the root is one pair: its first attribute names the value, its text is
// the value. Names the program does not know are kept in `values` too.

#include <map>
#include <string>

#include "catalogue/catalogue_reader.h"

namespace velmo {

struct AppContext;

struct ServiceLinks {
  CatalogueStatus status = CatalogueStatus::kMissing;
  std::string version;  // the root's date as a catalogue version
  std::map<std::string, std::string> values;

  std::string Get(const std::string& name) const {
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  }
  std::string release_velmo() const { return Get("release_velmo"); }
  std::string ref_id() const { return Get("ref_id"); }
  std::string link_velmo() const { return Get("link_velmo"); }
  std::string link_mail() const { return Get("link_mail"); }
  std::string link_version() const { return Get("link_version"); }
  std::string link_download() const { return Get("link_download"); }
  std::string link_contact() const { return Get("link_contact"); }
  std::string link_changelog() const { return Get("link_changelog"); }
};

// An address a person can be sent to: not empty, and not on a host kept for examples
// and tests (example.com, example.net, example.org and their sub-domains, and the
// top-level names .example, .invalid and .test), which would only show an error page.
bool IsUsableAddress(const std::string& address);

// Reads CFG/QIX.xml with the catalogue reader. A file that cannot be deciphered gives
// status kUnknownKey and no values; it is left in place (the start-up checks own it).
ServiceLinks ReadServiceLinks(AppContext& ctx);

}  // namespace velmo
