/*
 * Reads, sets aside, creates and writes the enciphered XML state files under the catalogue key.
 * ReadStateDocument decides each file's fate: read, missing, moved to ".bak" with a warning, or
 * left in place as damaged. LoadStateDocument turns that into a root to write under, null when
 * nothing may be written. SaveStateDocument writes the document back and logs a failure.
 */
#include "catalogue/state_document.h"

#include "app/context.h"
#include "catalogue/catalogue_key.h"
#include "catalogue/catalogue_strings.h"
#include "catalogue/enciphered_file.h"

namespace velmo {

namespace fs = std::filesystem;

StateRead ReadStateDocument(AppContext& ctx, const fs::path& file, pugi::xml_document& doc) {
  doc.reset();
  std::error_code ec;
  if (!fs::exists(file, ec)) return StateRead::kMissing;
  // A zero-length file counts as missing. The check on ec keeps a file whose size cannot be read
  // from counting as empty.
  if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0 && !ec) return StateRead::kMissing;
  DecipherCheck check;
  if (ReadKeyedDocument(file, ctx.catalogue_key, doc, &check)) return StateRead::kRead;
  // When the key itself is unusable, no file could read, so the file is not blamed and is left
  // where it is.
  if (!IsUsableKey(ctx.catalogue_key)) return StateRead::kMissing;  // nothing reads; keep the file as it is

  const std::string name = file.filename().string();
  fs::path bak = file;
  bak += ".bak";
  std::string line = "File " + file.string() + " is damaged";
  if (check.damaged_line != 0) line += " at line " + std::to_string(check.damaged_line);
  // The file is renamed aside before any writer can save over it. After a successful move the
  // caller sees no document and starts fresh.
  fs::rename(file, bak, ec);
  if (ec) {
    // It could not be moved: it is not read, and the writers must not replace it either.
    ctx.log.WriteLog(line + ": not moved to " + bak.string() + " (" + ec.message() + ")");
    ctx.log.WriteCriticalLog(line + ": not moved to " + bak.string());
    doc.reset();
    return StateRead::kDamaged;
  }
  ctx.log.WriteLog(line + ": kept as " + bak.string());
  ctx.ui->Message(MessageKind::Warning, kProgramTitle,
                  FormatRs(rsstatefiledamaged, "%s %s", {name, bak.filename().string()},
                           "File " + name + " is damaged: it was kept as " + bak.filename().string(), &ctx.log));
  doc.reset();
  return StateRead::kSetAside;
}

pugi::xml_node LoadStateDocument(AppContext& ctx, const fs::path& file, pugi::xml_document& doc) {
  StateRead read = ReadStateDocument(ctx, file, doc);
  if (read == StateRead::kRead) return doc.document_element();
  // kMissing and kSetAside both give a new document with the root "ISOs"; only kDamaged gives the
  // null node.
  doc.reset();
  if (read == StateRead::kDamaged) return {};
  return doc.append_child("ISOs");
}

bool SaveStateDocument(AppContext& ctx, const std::filesystem::path& file, const pugi::xml_document& doc) {
  if (WriteEncipheredDocument(file, doc, ctx.catalogue_key)) return true;
  ctx.log.WriteLog("Cannot write " + file.string());
  return false;
}

// Only the first child named `name` is set; any later ones of that name are left untouched.
void SetChildText(pugi::xml_node parent, const char* name, const std::string& value) {
  pugi::xml_node child = parent.child(name);
  if (!child) child = parent.append_child(name);
  child.text().set(value.c_str());
}

}  // namespace velmo
