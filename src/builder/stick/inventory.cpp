/*
 * Reads, checks, repairs and edits a stick's software.xml through pugixml, keeping a ".back" copy
 * beside it. LoadInventory is the single test of a readable inventory, and the readers fall back
 * to the copy when the main file fails it. UpdateInventory and RemoveFromInventory reload the
 * file, edit the tree and write it through SaveInventory, which replaces the file atomically and
 * then refreshes the copy. FillInventoryRule and UsbExtractionFolder turn an entry's fields into
 * rule text, and ConfinedRelative turns path text read from a stick into a root-relative path.
 */
#include "builder/stick/inventory.h"

#include <pugixml.hpp>
#include <sstream>

#include "app/context.h"
#include "app/rule_path.h"
#include "builder/build_job.h"
#include "builder/rule_text.h"
#include "platform/files.h"

namespace velmo {
namespace fs = std::filesystem;

namespace {

bool LoadInventory(const fs::path& file, pugi::xml_document& doc) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return false;
  // A well-formed XML file whose root is not "ISOs" fails here too, so callers treat it like a
  // damaged file.
  return static_cast<bool>(doc.load_file(file.c_str())) && doc.child("ISOs");
}

fs::path BackFile(const fs::path& root) { return root / "VELMO" / "software.xml.back"; }

bool SaveInventory(const fs::path& file, const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  // When the atomic write fails the copy is left alone, so it still matches the last good file; a
  // failed copy afterwards is not reported.
  if (!WriteFileAtomically(file, out.str())) return false;
  // The copy keeps the time stamps of the original.
  std::error_code ec;
  fs::path back = file;
  back += ".back";
  fs::copy_file(file, back, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::last_write_time(back, fs::last_write_time(file, ec), ec);
  return true;
}

// Only the first attribute is compared, whatever its name; elements written by UpdateInventory put
// ID first.
bool Listed(const pugi::xml_node& isos, const std::string& id) {
  for (auto sw : isos.children("software"))
    if (sw.first_attribute() && id == sw.first_attribute().value()) return true;
  return false;
}

void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

bool IsMenuRule(const std::string& name) {
  return name == "PathMenuUSB" || name == "PathMenuEFI" || name == "CreaMenuGRUB2";
}

}  // namespace

fs::path InventoryFile(const fs::path& root) { return root / "VELMO" / "software.xml"; }
fs::path UninstallFile(const fs::path& root) { return root / "VELMO" / "_uninstall"; }

// Cases: main readable gives Good; neither file present gives Missing; main missing or unreadable
// with a readable copy gives CopyUsed; anything else, e.g. an unreadable main and no copy, gives
// Damaged.
InventoryCheck CheckInventory(const fs::path& root) {
  pugi::xml_document doc;
  std::error_code ec;
  bool main_there = fs::exists(InventoryFile(root), ec);
  if (main_there && LoadInventory(InventoryFile(root), doc)) return InventoryCheck::Good;
  bool back_there = fs::exists(BackFile(root), ec);
  if (!main_there && !back_there) return InventoryCheck::Missing;
  if (back_there && LoadInventory(BackFile(root), doc)) return InventoryCheck::CopyUsed;
  return InventoryCheck::Damaged;
}

// The copy's bytes are written over the main file unchanged; if that read or write fails, CopyUsed
// becomes Damaged. Other results write nothing.
InventoryCheck RepairInventory(const fs::path& root) {
  InventoryCheck check = CheckInventory(root);
  if (check == InventoryCheck::CopyUsed) {
    auto copy = ReadFile(BackFile(root));
    if (!copy || !WriteFileAtomically(InventoryFile(root), *copy)) return InventoryCheck::Damaged;
  }
  return check;
}

std::vector<std::string> ReadInstalledIds(const fs::path& root) {
  std::vector<std::string> ids;
  pugi::xml_document doc;
  if (!LoadInventory(InventoryFile(root), doc) && !LoadInventory(BackFile(root), doc)) return ids;
  for (auto sw : doc.child("ISOs").children("software"))
    if (auto id = sw.attribute("ID")) ids.push_back(id.value());
  return ids;
}

// When the split yields fewer than two fields the result is empty; a value without '|' is returned
// whole.
std::string UsbExtractionFolder(const Software& entry) {
  if (entry.DirEstrazione.find('|') != std::string::npos) {
    auto fields = SplitRuleArguments(entry.DirEstrazione);
    return fields.size() > 1 ? fields[1] : std::string();
  }
  return entry.DirEstrazione;
}

// Replacements run in this order and ignore case, so a value inserted early that itself contains a
// later place-holder name is replaced again.
std::string FillInventoryRule(const std::string& arguments, const Software& entry, const std::string& extraction) {
  std::string text = ReplaceAllNoCase(arguments, "DirEstrazione", extraction);
  text = ReplaceAllNoCase(text, "NomeSoftware", entry.NomeSoftware);
  text = ReplaceAllNoCase(text, "name_software", entry.Name);
  // Spaces become hyphens: "My Disk.iso" gives "My-Disk.iso".
  text = ReplaceAllNoCase(text, "NomeISO", ReplaceAll(entry.IsoFile, " ", "-"));
  text = ReplaceAllNoCase(text, "NomeFileIso", entry.IsoFile);
  text = ReplaceAllNoCase(text, "ID-ISO-Windows.cfg", entry.ID + ".cfg");
  // For any other entry a "name_iso" place-holder stays in the text as it is.
  if (!entry.IsDerivate && EqualsNoCase(entry.SourceFile, "QIX_EXT.xml"))
    text = ReplaceAllNoCase(text, "name_iso", entry.IsoFile);
  return text;
}

// The file is loaded and saved once per entry, so entries handled before a failure stay saved.
void UpdateInventory(BuildJob& th, const fs::path& root, const SoftwareList& templates) {
  // A stick with the Windows boot helper would get it refreshed here; that helper does
  // not exist on this platform, so there is nothing to refresh.
  th.ctx.log.WriteLog("Update software.xml");
  fs::path file = InventoryFile(root);
  for (const Software& entry : th.lists.Main) {
    std::error_code ec;
    fs::create_directories(root / "VELMO", ec);
    pugi::xml_document doc;
    if (!LoadInventory(file, doc)) {
      std::error_code exists;
      // An unreadable existing file stops the build; only a missing file starts a fresh "ISOs"
      // tree.
      if (fs::exists(file, exists)) {
        // Never a fresh inventory over one that cannot be read.
        th.FailBuild(file.string() + " cannot be read: the inventory was not updated");
        return;
      }
      doc.reset();
      doc.append_child("ISOs");
    }
    pugi::xml_node isos = doc.child("ISOs");
    // Written again (RWiso) the entry keeps its one element.
    if (Listed(isos, entry.ID)) continue;
    pugi::xml_node sw = isos.append_child("software");
    sw.append_attribute("ID").set_value(entry.ID.c_str());
    // A plain entry gets an empty Der attribute.
    sw.append_attribute("Der").set_value(entry.IsDerivate ? entry.Derivata.c_str() : "");
    AddText(sw, "nameIso", entry.NameISO);
    AddText(sw, "nameXML", entry.SourceFile);
    AddText(sw, "version", entry.Version);
    if (entry.HasTipo) AddText(sw, "tipo", entry.Tipo);
    if (ContainsNoCase(entry.Derivata, "quillon")) {
      AddText(sw, "name", entry.Name);
      AddText(sw, "BCD", entry.NomeBCD);
      AddText(sw, "SRC", entry.DirEstrazione);
      AddText(sw, "EFI", "efi\\" + entry.NomeSoftware);
    }
    // Order of the rules: the entry's own menu rules, then those of every template whose Name
    // equals Derivata, in template order.
    std::vector<Rule> rules;
    for (const Rule& rule : entry.Rules)
      if (IsMenuRule(rule.Name)) rules.push_back(rule);
    if (entry.IsDerivate) {
      for (const Software& tpl : templates)
        if (tpl.Name == entry.Derivata)
          for (const Rule& rule : tpl.Rules)
            if (IsMenuRule(rule.Name)) rules.push_back(rule);
    }
    // A plain entry has no template folder; its own DirEstrazione stands in.
    std::string extraction = entry.IsDerivate ? UsbExtractionFolder(entry) : entry.DirEstrazione;
    bool windows_installer = ContainsNoCase(entry.Derivata, "Windows_installer_DER");
    for (const Rule& rule : rules) {
      // This rule is kept only when the marker "<ID>.txt" (e.g. "w10.txt" for ID "w10") exists
      // under sources or the extraction folder, in the build's Temp or on the stick.
      if (windows_installer && rule.Name == "PathMenuEFI") {
        std::string marker = entry.ID + ".txt";
        bool found = fs::exists(th.options.Temp / "sources" / marker, ec) ||
                     fs::exists(th.options.Temp / extraction / marker, ec) ||
                     fs::exists(root / "sources" / marker, ec) || fs::exists(root / extraction / marker, ec);
        if (!found) continue;
      }
      // The rule name becomes the element name; two rules with one name give two elements.
      AddText(sw, rule.Name.c_str(), FillInventoryRule(rule.Value, entry, extraction));
    }
    // A failed save is only logged; the build goes on with the next entry.
    if (!SaveInventory(file, doc)) th.ctx.log.WriteCriticalLog("Cannot write " + file.string());
  }
}

// No fallback to the copy here; an ID that is not listed still saves the file and returns true.
bool RemoveFromInventory(AppContext& ctx, const fs::path& root, const std::string& id) {
  fs::path file = InventoryFile(root);
  pugi::xml_document doc;
  if (!LoadInventory(file, doc)) return false;
  pugi::xml_node isos = doc.child("ISOs");
  for (auto sw : isos.children("software")) {
    if (id == sw.attribute("ID").value()) {
      isos.remove_child(sw);
      break;
    }
  }
  if (!SaveInventory(file, doc)) {
    ctx.log.WriteCriticalLog("Cannot write " + file.string());
    return false;
  }
  return true;
}

// Splits on either slash, drops empty and "." parts, rejects ".." and any part with ':'. "VELMO\x"
// gives "VELMO/x", "/casper" gives "casper", "C:\x" and "./" give nothing.
std::optional<std::string> ConfinedRelative(const std::string& text) {
  std::string out;
  std::string part;
  auto flush = [&]() -> bool {
    if (part.empty() || part == ".") return true;
    if (part == ".." || part.find(':') != std::string::npos) return false;
    out += (out.empty() ? "" : "/") + part;
    return true;
  };
  for (char c : text) {
    if (c == '\\' || c == '/') {
      if (!flush()) return std::nullopt;
      part.clear();
    } else {
      part += c;
    }
  }
  if (!flush() || out.empty()) return std::nullopt;
  return out;
}

}  // namespace velmo
