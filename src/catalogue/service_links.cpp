#include "catalogue/service_links.h"

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/state_document.h"

namespace velmo {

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
    if (!name.empty()) links.values[name] = item.child_value();
  }
  return links;
}

}  // namespace velmo
