#include "catalogue/catalogue_reader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "app/ascii_text.h"
#include "app/context.h"
#include "catalogue/catalogue_strings.h"
#include "catalogue/cipher.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/iso_ini.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

bool ContainsW(std::string_view text) { return text.find_first_of("wW") != std::string_view::npos; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The first attribute's value: the readers take kinds and rule names from it whatever
// the attribute is called.
const char* FirstAttributeValue(const pugi::xml_node& node) {
  pugi::xml_attribute first = node.first_attribute();
  return first ? first.value() : "";
}

// Keeps the file as ".bak" (over an older copy) and takes it away, so that the next start
// does not meet it again; without the copy the file stays where it is rather than being lost.
void SetAside(AppContext& ctx, const fs::path& file) {
  fs::path bak = file;
  bak.replace_extension(".bak");
  std::error_code ec;
  fs::copy_file(file, bak, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    ctx.log.WriteCriticalLog("Copy of " + file.string() + " to " + bak.string() + " failed");
    return;
  }
  fs::remove(file, ec);
}

// The file that cannot be deciphered is shown, kept as ".bak" and taken away.
void SetAsideUndecipherable(AppContext& ctx, const fs::path& file, const std::string& name) {
  ctx.ui->Message(MessageKind::Error, kProgramTitle,
                  FormatRs(rsfilenotdec, "%s", {name}, "File " + name + " is cripted with unknown key", &ctx.log));
  ctx.log.WriteCriticalLog("File " + name + " is cripted with unknown key");
  SetAside(ctx, file);
}

// A file with a damaged line: the same, with the line named.
CatalogueStatus SetAsideDamaged(AppContext& ctx, const fs::path& file, size_t line) {
  const std::string name = file.filename().string();
  const std::string number = std::to_string(line);
  const std::string text = "File " + name + " is damaged at line " + number;
  ctx.ui->Message(MessageKind::Error, kProgramTitle,
                  FormatRs(rsfilelinedamaged, "%s %s", {name, number}, text, &ctx.log));
  ctx.log.WriteLog(text);
  ctx.log.WriteCriticalLog(text);
  SetAside(ctx, file);
  return CatalogueStatus::kDamagedLine;
}

// Opens CFG/ + fileName into `doc`; handles the missing, undecipherable and damaged cases.
CatalogueStatus OpenCatalogue(AppContext& ctx, const std::string& fileName, pugi::xml_document& doc,
                              DecipherCheck& check) {
  fs::path file = ctx.cfg() / fileName;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return CatalogueStatus::kMissing;
  if (ReadCatalogueDocument(ctx, file, doc, &check)) return CatalogueStatus::kRead;
  if (check.damaged_line != 0) return SetAsideDamaged(ctx, file, check.damaged_line);
  SetAsideUndecipherable(ctx, file, fileName);
  return CatalogueStatus::kUnknownKey;
}

// Ends a read whose rules met a value that does not decipher.
bool RulesDamaged(AppContext& ctx, const std::string& fileName, size_t line, CatalogueRead& read) {
  if (line == 0) return false;
  read.status = SetAsideDamaged(ctx, ctx.cfg() / fileName, line);
  read.damaged_line = line;
  read.entries.clear();
  return true;
}

void AddCategory(Software& s, const std::string& value) {
  if (value.empty()) {
    s.HasCategory = false;
    return;
  }
  s.HasCategory = true;
  s.Categories.push_back(TitleCase(value));
}

void ReadInfos(const pugi::xml_node& infos, Software& s, bool read_note) {
  for (pugi::xml_node info : infos.children()) {
    if (info.type() != pugi::node_element) continue;
    std::string_view kind = FirstAttributeValue(info);
    std::string value = info.child_value();
    if (kind == "TextHelp")
      s.TextHelp = value;
    else if (kind == "LinkDownload")
      s.LinkDownload = value;
    else if (kind == "LinkHome")
      s.LinkHome = value;
    else if (kind == "SHA256")
      s.SHA256 = value;
    else if (kind == "Note" && read_note)
      s.Note = value;
    else if (kind == "Categoria")
      AddCategory(s, value);
  }
}

// The five rule names that are values of the entry rather than commands.
std::string* ValueField(Software& s, std::string_view name) {
  if (name == "DirEstrazione") return &s.DirEstrazione;
  if (name == "NomeSoftware") return &s.NomeSoftware;
  if (name == "NomeBCD") return &s.NomeBCD;
  if (name == "NomeWim") return &s.NomeWim;
  if (name == "NomeMenuPE") return &s.NomeMenuPE;
  return nullptr;
}

// The rules of one entry; a value that does not decipher to text names its line in
// `damaged_line` (the first one only).
void ReadRules(const pugi::xml_node& rules, const Cipher& cipher, bool values_into_fields, Software& s,
               const DecipherCheck& check, size_t& damaged_line) {
  size_t count = 0;
  for (pugi::xml_node rule : rules.children()) count += rule.type() == pugi::node_element;
  s.Rules.reserve(s.Rules.size() + count);
  for (pugi::xml_node rule : rules.children()) {
    if (rule.type() != pugi::node_element) continue;
    std::string_view stored = StripBlanksAndControls(rule.child_value());
    Rule r{FirstAttributeValue(rule), cipher.Decipher(stored)};
    if (!stored.empty() && (r.Value.empty() || !IsPlainText(r.Value)) && damaged_line == 0)
      damaged_line =
          std::max<size_t>(rule.offset_debug() >= 0 ? check.LineAt(static_cast<size_t>(rule.offset_debug())) : 0, 1);
    if (r.Name == "CreaPersistenza") s.CreaPersistenza = true;
    if (values_into_fields) {
      if (std::string* field = ValueField(s, r.Name)) {
        *field = std::move(r.Value);
        continue;
      }
    }
    s.Rules.push_back(std::move(r));
  }
}

std::string RootVersion(const pugi::xml_document& doc) {
  return CatalogueVersion(FirstAttributeValue(doc.document_element()));
}

}  // namespace

std::string CatalogueVersion(std::string_view date) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t dash = date.find('-', start);
    parts.push_back(date.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (parts.size() != 4) return std::string(date);
  std::string time(parts[3]);
  for (char& c : time)
    if (c == ':') c = '.';
  return std::string(parts[0]) + "-" + std::string(parts[1]) + "-" + std::string(parts[2]) + " " + time;
}

std::string TitleCase(std::string_view text) {
  std::string out(text);
  bool start = true;
  for (char& c : out) {
    c = start ? UpperAscii(c) : LowerAscii(c);
    start = c == ' ';
  }
  return out;
}

CatalogueRead ReadCatalogue(AppContext& ctx, const std::string& fileName, const SoftwareList& derivates) {
  CatalogueRead read;
  pugi::xml_document doc;
  DecipherCheck check;
  read.status = OpenCatalogue(ctx, fileName, doc, check);
  read.damaged_line = check.damaged_line;
  if (read.status != CatalogueStatus::kRead) return read;
  read.version = RootVersion(doc);

  std::unordered_map<std::string_view, const Software*> by_name;
  for (const Software& d : derivates) by_name.emplace(d.Name, &d);
  const bool every_entry = SameNameIgnoringCase(fileName, kExtraCatalogue);
  const Cipher cipher(ctx.catalogue_key);
  std::vector<DispValue> disp_values;
  size_t damaged_line = 0;
  // Room for every entry at once: growing the list would move each record many times.
  size_t elements = 0;
  for (pugi::xml_node node : doc.document_element().children()) elements += node.type() == pugi::node_element;
  read.entries.reserve(elements);

  for (pugi::xml_node node : doc.document_element().children()) {
    if (node.type() != pugi::node_element) continue;
    Software s;
    s.SourceFile = fileName;
    bool accepted = every_entry;
    const char* disp = nullptr;
    for (pugi::xml_attribute attr : node.attributes()) {
      std::string_view name = attr.name();
      const char* value = attr.value();
      if (name == "ID") {
        s.ID = value;
      } else if (name == "name") {
        s.Name = value;
      } else if (name == "nameISO") {
        s.NameISO = value;
      } else if (name == "version") {
        s.Version = value;
      } else if (name == "disp") {
        disp = value;
      } else if (name == "derivata") {
        auto found = by_name.find(value);
        if (found != by_name.end()) {
          s.IsDerivate = true;
          s.Derivata = value;
          if (found->second->CreaPersistenza) s.CreaPersistenza = true;
          accepted = true;
        }
      } else if (name == "supporto") {
        if (ContainsW(value)) accepted = true;
      } else if (name == "tipo") {
        s.HasTipo = true;
        s.Tipo = value;
      }
    }
    // Written for every entry element, accepted or not: the restriction belongs to the ID.
    if (disp && std::strcmp(disp, "ui") != 0) disp_values.push_back({s.ID, disp});
    if (!accepted) continue;
    if (pugi::xml_node infos = node.child("infos")) ReadInfos(infos, s, true);
    if (pugi::xml_node rules = node.child("regole")) ReadRules(rules, cipher, true, s, check, damaged_line);
    read.entries.push_back(std::move(s));
  }
  if (RulesDamaged(ctx, fileName, damaged_line, read)) return read;
  if (!disp_values.empty() && !WriteIsoIni(ctx.cfg() / kIsoIniFile, disp_values))
    ctx.log.WriteLog("ISO.ini not written");
  return read;
}

CatalogueRead ReadDerivates(AppContext& ctx, const std::string& fileName) {
  CatalogueRead read;
  pugi::xml_document doc;
  DecipherCheck check;
  read.status = OpenCatalogue(ctx, fileName, doc, check);
  read.damaged_line = check.damaged_line;
  if (read.status != CatalogueStatus::kRead) return read;
  read.version = RootVersion(doc);
  const Cipher cipher(ctx.catalogue_key);
  size_t damaged_line = 0;
  for (pugi::xml_node node : doc.document_element().children()) {
    if (node.type() != pugi::node_element) continue;
    if (!ContainsW(node.attribute("supporto").value())) continue;
    Software d;
    d.SourceFile = fileName;
    d.Name = node.attribute("name").value();
    // The rules are the children of the first child element, whatever its name.
    for (pugi::xml_node rules : node.children()) {
      if (rules.type() != pugi::node_element) continue;
      ReadRules(rules, cipher, false, d, check, damaged_line);
      break;
    }
    read.entries.push_back(std::move(d));
  }
  RulesDamaged(ctx, fileName, damaged_line, read);
  return read;
}

CatalogueRead ReadUsefulSoftware(AppContext& ctx, const std::string& fileName) {
  CatalogueRead read;
  pugi::xml_document doc;
  DecipherCheck check;
  read.status = OpenCatalogue(ctx, fileName, doc, check);
  read.damaged_line = check.damaged_line;
  if (read.status != CatalogueStatus::kRead) return read;
  read.version = RootVersion(doc);
  for (pugi::xml_node node : doc.document_element().children()) {
    if (node.type() != pugi::node_element) continue;
    Software s;
    s.SourceFile = fileName;
    s.ID = node.attribute("ID").value();
    s.Name = node.attribute("name").value();
    s.NameISO = node.attribute("nameFile").value();
    s.Version = node.attribute("version").value();
    if (pugi::xml_node infos = node.child("infos")) ReadInfos(infos, s, false);
    read.entries.push_back(std::move(s));
  }
  return read;
}

}  // namespace velmo
