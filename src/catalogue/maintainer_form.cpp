/*
 * Converts a catalogue file between the maintainer's plain XML and the stored form under a key.
 * Enciphering parses the plain file, enciphers each "regola" text with a Cipher, renders the
 * document, and enciphers it line by line. Deciphering reads the stored file through
 * ReadKeyedDocument, deciphers each "regola" text, and renders the result plain. Both end in
 * Deliver, which returns the text for "-" or writes the file atomically after OutputRefusal
 * accepts the path.
 */
#include "catalogue/maintainer_form.h"

#include <functional>
#include <sstream>

#include <pugixml.hpp>

#include "catalogue/catalogue_key.h"
#include "catalogue/cipher.h"
#include "catalogue/enciphered_file.h"
#include "platform/files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Replaces the text of every "regola" element, wherever it stands.
void TransformRules(pugi::xml_node node, const std::function<std::string(std::string_view)>& change) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::string_view(child.name()) == "regola") {
      // Blanks and controls are stripped before the change, and all child nodes are removed first,
      // so no old text or CDATA stays behind; an empty result leaves the element empty.
      std::string value = change(StripBlanksAndControls(child.child_value()));
      while (pugi::xml_node text = child.first_child()) child.remove_child(text);
      if (!value.empty()) child.text().set(value.c_str());
    } else {
      // Only elements other than "regola" are descended into, so a "regola" nested in another
      // "regola" is not visited.
      TransformRules(child, change);
    }
  }
}

std::string RenderPlain(const pugi::xml_document& doc) {
  std::ostringstream out;
  out << kXmlDeclaration << "\n";
  for (pugi::xml_node child : doc.children()) {
    // Any declaration in the document is skipped, since kXmlDeclaration has already been written
    // first.
    if (child.type() == pugi::node_declaration) continue;
    child.print(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  }
  return out.str();
}

TransformResult Fail(std::string error) { return {false, std::move(error), {}}; }

// "-": the text for the caller; otherwise the checked, atomic write.
TransformResult Deliver(const fs::path& out, std::string text) {
  // For "-" nothing is written; the text goes back to the caller.
  if (out == "-") return {true, {}, std::move(text)};
  if (std::string refused = OutputRefusal(out); !refused.empty()) return Fail("output refused: " + refused);
  if (WriteOutcome written = WriteFileAtomically(out, text, {.create_parents = false}); !written)
    return Fail(written.error);
  return {true, {}, {}};
}

}  // namespace

TransformResult EncipherCatalogueFile(const fs::path& in, const fs::path& out, const std::string& key) {
  if (!IsUsableKey(key)) return Fail("the catalogue key is not usable (KS fail)");
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_file(in.c_str(), pugi::parse_default, pugi::encoding_utf8);
  // A parse that yields no root element fails too, as with an empty file.
  if (!parsed || !doc.document_element())
    return Fail(in.string() + " is not an XML document: " + parsed.description() + " at offset " +
                std::to_string(parsed.offset));
  const Cipher cipher(key);
  TransformRules(doc, [&](std::string_view plain) { return cipher.Encipher(plain); });
  return Deliver(out, EncipherLines(RenderDocument(doc), cipher));
}

TransformResult DecipherCatalogueFile(const fs::path& in, const fs::path& out, const std::string& key) {
  if (!IsUsableKey(key)) return Fail("the catalogue key is not usable (KS fail)");
  std::error_code ec;
  if (!fs::is_regular_file(in, ec)) return Fail(in.string() + " not found");
  pugi::xml_document doc;
  DecipherCheck check;
  if (!ReadKeyedDocument(in, key, doc, &check)) {
    // A nonzero damaged_line names the line to the maintainer; otherwise the read failed without
    // naming a line, reported as the key not opening the file.
    if (check.damaged_line != 0) return Fail(in.string() + " is damaged at line " + std::to_string(check.damaged_line));
    return Fail(in.string() + " cannot be deciphered with this key");
  }
  const Cipher cipher(key);
  // In the stored form the "regola" texts are hex, turned back into plain text here.
  TransformRules(doc, [&](std::string_view hex) { return cipher.Decipher(hex); });
  return Deliver(out, RenderPlain(doc));
}

}  // namespace velmo
