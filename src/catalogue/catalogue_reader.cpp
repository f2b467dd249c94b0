#include "catalogue/catalogue_reader.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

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
  // The readers below only read the document: each element's text is kept in the
  // element itself, a node fewer for every info and rule.
  if (ReadCatalogueDocument(ctx, file, doc, &check, pugi::parse_default | pugi::parse_embed_pcdata))
    return CatalogueStatus::kRead;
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

void AddCategory(Software& s, std::string_view value) {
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
    const char* value = info.child_value();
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

// The enciphered rule values of a catalogue, deciphered in batches: each value's hex
// digits are decoded into one buffer as the entries are read, and every 8 KiB of bytes
// are deciphered with one libcrypto call (each 16-byte piece stands alone) and written
// into the records of the last few entries, while those are still in the processor's
// cache. The records must not move in between: the values go through pointers to them.
class RuleValues {
 public:
  RuleValues(const Cipher& cipher, const DecipherCheck& check) : cipher_(cipher), check_(check) {
    values_.reserve(256);
    bytes_.reserve(kBatchBytes + 1024);
  }

  // `stored`: the value as written, blanks and control characters stripped; `offset`:
  // where the rule's node lies in the text, to name its line.
  void Add(std::string* target, std::string_view stored, std::ptrdiff_t offset) {
    // An empty value is written too (in its turn: a field named twice keeps the last).
    Value value{target, offset, bytes_.size(), 0, stored.empty()};
    if (!value.empty && stored.size() % 32 == 0) {
      bytes_.resize(value.at + stored.size() / 2);
      if (DecodeHex(stored, bytes_.data() + value.at))
        value.size = stored.size() / 2;
      else
        bytes_.resize(value.at);
    }
    values_.push_back(value);
    if (bytes_.size() >= kBatchBytes) Flush();
  }

  // Writes the values still waiting; the line of the first value that did not decipher
  // to text, or 0.
  size_t Finish() {
    Flush();
    return damaged_line_;
  }

 private:
  static constexpr size_t kBatchBytes = 8 * 1024;

  void Flush() {
    const bool deciphered = cipher_.DecipherPieces(bytes_.data(), bytes_.size());
    for (const Value& value : values_) {
      std::string_view plain;
      if (deciphered && value.size != 0)
        plain = StripBlanksAndControls(
            std::string_view(reinterpret_cast<const char*>(bytes_.data()) + value.at, value.size));
      value.target->assign(plain);
      if (!value.empty && (plain.empty() || !IsPlainText(plain)) && damaged_line_ == 0)
        damaged_line_ = std::max<size_t>(value.offset >= 0 ? check_.LineAt(static_cast<size_t>(value.offset)) : 0, 1);
    }
    values_.clear();
    bytes_.clear();
  }

  struct Value {
    std::string* target;
    std::ptrdiff_t offset;
    size_t at;    // where its bytes lie in `bytes_`
    size_t size;  // 0 when the value is no whole pieces of hex digits
    bool empty;   // nothing was stored: the value is empty, and that is no damage
  };
  const Cipher& cipher_;
  const DecipherCheck& check_;
  std::vector<Value> values_;
  std::vector<unsigned char> bytes_;
  size_t damaged_line_ = 0;
};

// The rules of one entry; their values are deciphered through `values`.
void ReadRules(const pugi::xml_node& rules, bool values_into_fields, Software& s, RuleValues& values) {
  size_t count = 0;
  for (pugi::xml_node rule : rules.children()) count += rule.type() == pugi::node_element;
  s.Rules.reserve(s.Rules.size() + count);
  for (pugi::xml_node rule : rules.children()) {
    if (rule.type() != pugi::node_element) continue;
    std::string_view stored = StripBlanksAndControls(rule.child_value());
    const char* name = FirstAttributeValue(rule);
    if (std::strcmp(name, "CreaPersistenza") == 0) s.CreaPersistenza = true;
    std::string* field = values_into_fields ? ValueField(s, name) : nullptr;
    if (!field) {
      s.Rules.push_back(Rule{name, {}});
      field = &s.Rules.back().Value;
    }
    values.Add(field, stored, rule.offset_debug());
  }
}

// The number of element children: room for every record at once.
size_t ElementCount(const pugi::xml_node& node) {
  size_t elements = 0;
  for (pugi::xml_node child : node.children()) elements += child.type() == pugi::node_element;
  return elements;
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

bool IsCatalogueVersion(std::string_view v) {
  static constexpr std::string_view kShape = "0000-00-00 00.00";
  if (v.size() != kShape.size()) return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (kShape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(v[i])) : v[i] != kShape[i]) return false;
  return true;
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
  std::vector<DispValue> disp_values;
  const Cipher cipher(ctx.catalogue_key);
  RuleValues rule_values(cipher, check);
  // Room for every entry at once: the records never move once made (their rule values
  // are written into them a little later).
  read.entries.reserve(ElementCount(doc.document_element()));

  for (pugi::xml_node node : doc.document_element().children()) {
    if (node.type() != pugi::node_element) continue;
    const char *id = "", *name = nullptr, *name_iso = nullptr, *version = nullptr, *disp = nullptr, *tipo = nullptr;
    const Software* derivate = nullptr;
    const char* derivata = nullptr;
    bool accepted = every_entry;
    // The last of repeated attributes counts.
    for (pugi::xml_attribute attr : node.attributes()) {
      std::string_view attr_name = attr.name();
      const char* value = attr.value();
      if (attr_name == "ID") {
        id = value;
      } else if (attr_name == "name") {
        name = value;
      } else if (attr_name == "nameISO") {
        name_iso = value;
      } else if (attr_name == "version") {
        version = value;
      } else if (attr_name == "disp") {
        disp = value;
      } else if (attr_name == "derivata") {
        auto found = by_name.find(value);
        if (found != by_name.end()) {
          derivate = found->second;
          derivata = value;
          accepted = true;
        }
      } else if (attr_name == "supporto") {
        if (ContainsW(value)) accepted = true;
      } else if (attr_name == "tipo") {
        tipo = value;
      }
    }
    // Written for every entry element, accepted or not: the restriction belongs to the ID.
    if (disp && std::strcmp(disp, "ui") != 0) disp_values.push_back({id, disp});
    if (!accepted) continue;
    Software& s = read.entries.emplace_back();
    s.SourceFile = fileName;
    s.ID = id;
    if (name) s.Name = name;
    if (name_iso) s.NameISO = name_iso;
    if (version) s.Version = version;
    if (derivate) {
      s.IsDerivate = true;
      s.Derivata = derivata;
      if (derivate->CreaPersistenza) s.CreaPersistenza = true;
    }
    if (tipo) {
      s.HasTipo = true;
      s.Tipo = tipo;
    }
    // The first "infos" and the first "regole" of the entry, in one pass.
    bool infos_read = false, rules_read = false;
    for (pugi::xml_node child = node.first_child(); child && !(infos_read && rules_read);
         child = child.next_sibling()) {
      const char* child_name = child.name();
      if (!infos_read && std::strcmp(child_name, "infos") == 0) {
        infos_read = true;
        ReadInfos(child, s, true);
      } else if (!rules_read && std::strcmp(child_name, "regole") == 0) {
        rules_read = true;
        ReadRules(child, true, s, rule_values);
      }
    }
  }
  if (RulesDamaged(ctx, fileName, rule_values.Finish(), read)) return read;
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
  RuleValues rule_values(cipher, check);
  read.entries.reserve(ElementCount(doc.document_element()));
  for (pugi::xml_node node : doc.document_element().children()) {
    if (node.type() != pugi::node_element) continue;
    if (!ContainsW(node.attribute("supporto").value())) continue;
    Software& d = read.entries.emplace_back();
    d.SourceFile = fileName;
    d.Name = node.attribute("name").value();
    // The rules are the children of the first child element, whatever its name.
    for (pugi::xml_node rules : node.children()) {
      if (rules.type() != pugi::node_element) continue;
      ReadRules(rules, false, d, rule_values);
      break;
    }
  }
  RulesDamaged(ctx, fileName, rule_values.Finish(), read);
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
