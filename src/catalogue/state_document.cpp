#include "catalogue/state_document.h"

#include "app/context.h"
#include "catalogue/enciphered_file.h"

namespace velmo {

pugi::xml_node LoadStateDocument(AppContext& ctx, const std::filesystem::path& file, pugi::xml_document& doc) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec) && ReadKeyedDocument(file, ctx.catalogue_key, doc))
    return doc.document_element();
  doc.reset();
  return doc.append_child("ISOs");
}

bool SaveStateDocument(AppContext& ctx, const std::filesystem::path& file, const pugi::xml_document& doc) {
  if (WriteEncipheredDocument(file, doc, ctx.catalogue_key)) return true;
  ctx.log.WriteLog("Cannot write " + file.string());
  return false;
}

void SetChildText(pugi::xml_node parent, const char* name, const std::string& value) {
  pugi::xml_node child = parent.child(name);
  if (!child) child = parent.append_child(name);
  child.text().set(value.c_str());
}

}  // namespace velmo
