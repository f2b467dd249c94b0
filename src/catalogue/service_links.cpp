/*
 * Decides whether an address may be shown to a person, and reads the enciphered service file into
 * a ServiceLinks of name/value pairs with a read status.
 */
#include "catalogue/service_links.h"

#include <cctype>

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/state_document.h"

namespace velmo {

bool IsUsableAddress(const std::string& address) {
  std::string host = address;
  if (auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  host = host.substr(0, host.find(':'));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return false;
  auto is_or_under = [&host](const std::string& name) {
    // Requires the dot, so "notexample.com" stays usable while "a.example.com" does not.
    return host == name || (host.size() > name.size() && host.ends_with("." + name));
  };
  for (const char* reserved : {"example.com", "example.net", "example.org", "example", "invalid", "test"})
    if (is_or_under(reserved)) return false;
  return true;
}

ServiceLinks ReadServiceLinks(AppContext& ctx) {
  ServiceLinks links;
  std::filesystem::path file = ctx.cfg() / kServiceFile;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return links;
  pugi::xml_document doc;
  if (!ReadCatalogueDocument(ctx, file, doc)) {
    links.status = CatalogueStatus::kUnknownKey;
    return links;
  }
  links.status = CatalogueStatus::kRead;
  pugi::xml_node root = doc.document_element();
  links.version = CatalogueVersion(FirstAttributeText(root));
  for (pugi::xml_node item : root.children()) {
    if (item.type() != pugi::node_element) continue;
    std::string name = FirstAttributeText(item);
    // Elements without a first attribute are skipped, and a repeated name keeps the last text.
    if (!name.empty()) links.values[name] = item.child_value();
  }
  return links;
}

}  // namespace velmo
