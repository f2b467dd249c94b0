/*
 * Writes and reads the person's own catalogue entries: Extra entries with generated boot-menu
 * rules, useful-software entries, and copies of Windows entries kept in iso_loaded.xml. Each
 * writer opens its file through OpenForWriting, checks name and image-name clashes, picks a free
 * ID, appends an element and saves under the catalogue key. The caller's entry changes only after
 * a successful save. ExtraRules builds rules from a BootMode and DetectBootMode recovers the mode
 * from the rule endings, so the templates and the endings must change together. RemoveUserEntry
 * deletes an element, or the whole file when it empties, and marks the ID in uninstalled.ini.
 */
#include "catalogue/user_entries.h"

#include <ctime>
#include <random>
#include <set>

#include "app/ascii_text.h"
#include "app/context.h"
#include "app/settings.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/catalogue_strings.h"
#include "catalogue/cipher.h"
#include "catalogue/enciphered_file.h"
#include "catalogue/state_document.h"
#include "catalogue/user_entry_strings.h"

namespace velmo {

namespace fs = std::filesystem;

const char* const kBootModeItems[kBootModes] = {
    "GRUB", "GRUB in RAM", "memdisk in RAM", "memdisk in RAM - raw", "Automenu ISO - Test", "EFI File - Test"};

namespace extra_templates {
// These menu-line templates go into Extra rules, and their endings are what DetectBootMode
// matches. For example, kG1 ends with "map --hook; root (hd32); chainloader (hd32)", which the
// kGrub ending does not match.
const char* const kG0 =
    "name_software - GRUB|kernel /boot/grub/grub.exe|--config-file=\"find --set-root  --ignore-floppies "
    "/Extra/name_iso ; map --heads=0 --sectors-per-track=0 /Extra/name_iso (hd32); map --hook; chainloader (hd32)";
const char* const kG1 =
    "name_software - GRUB in RAM|kernel /boot/grub/grub.exe|--config-file=\"find --set-root  --ignore-floppies "
    "/Extra/name_iso ; map --heads=0 --sectors-per-track=0 --mem /Extra/name_iso (hd32); map --hook; root (hd32); "
    "chainloader (hd32)";
const char* const kM0 = "name_software - memdisk|LINUX memdisk|INITRD /Extra/name_iso|iso";
const char* const kM1 = "name_software - memdisk - raw|LINUX memdisk|INITRD /Extra/name_iso|iso raw";
const char* const kAutomenuAdded =
    "Automenu USB folder _ISO_|KERNEL /_ISO_/BOOT/grub.exe|--config-file=/_ISO_/BOOT/ISO-Extra.lst";
// This differs from kAutomenuAdded only in its title text, so an added and a modified Automenu
// entry show different menu titles.
const char* const kAutomenuModified =
    "Automenu -USB- folder _ISO_|KERNEL /_ISO_/BOOT/grub.exe|--config-file=/_ISO_/BOOT/ISO-Extra.lst";
const char* const kE =
    "Extra\\name_iso.cfg|name_software - EFI|echo \" .. starting EFI name_iso\"|chainloader "
    "/name_iso|# Testing EFI";
}  // namespace extra_templates

namespace {

// The first `count` characters of a UTF-8 text (a character is never cut in two).
std::string FirstChars(const std::string& text, size_t count) {
  // The loop counts lead bytes and skips UTF-8 continuation bytes (10xxxxxx). For example, "Ça va"
  // with count 2 takes the two bytes of "Ç" plus "a", which is 3 bytes.
  size_t i = 0;
  for (size_t chars = 0; i < text.size() && chars < count; ++chars) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

size_t CharCount(const std::string& text) {
  size_t n = 0;
  // Counts every byte that is not a continuation byte, so each UTF-8 character counts once.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string LocalStamp(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  // The result is 14 digits, YYYYMMDDhhmmss in local time, plus the terminator, which fits in 16.
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return buf;
}

bool Exists(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

std::set<std::string> IdsOf(const pugi::xml_node& root) {
  std::set<std::string> ids;
  // An element without "ID" adds the empty string.
  for (pugi::xml_node e : root.children())
    if (e.type() == pugi::node_element) ids.insert(e.attribute("ID").value());
  return ids;
}

size_t ElementCount(const pugi::xml_node& root) {
  size_t n = 0;
  for (pugi::xml_node e : root.children()) n += e.type() == pugi::node_element;
  return n;
}

// prefix + N + "-" + R with R drawn from 1..100; a taken ID moves on to the next R, and
// after all hundred to the next N, so the result is always free.
std::string FreeExtraId(const std::string& prefix, size_t n, const std::set<std::string>& taken,
                        const EntryStamp& stamp) {
  // One draw per call. For example, with drawn 42, n 3 and prefix "s-ex-ISO-", the tries run
  // "s-ex-ISO-3-42" up to "-100", then "-1" up to "-41", and only then move to n 4.
  const int drawn = stamp.Draw();
  for (;; ++n)
    for (int k = 0; k < 100; ++k) {
      std::string id = prefix + std::to_string(n) + "-" + std::to_string((drawn - 1 + k) % 100 + 1);
      if (!taken.count(id)) return id;
    }
}

// Reads a user catalogue for a writer: true with `doc` read, or with a new document of
// root `root` when the file is missing. A file that exists but does not read stays as
// it is and is reported: adding to it would lose the person's entries.
bool OpenForWriting(AppContext& ctx, const fs::path& file, const char* root, pugi::xml_document& doc) {
  if (!Exists(file)) {
    doc.reset();
    doc.append_child(root);
    return true;
  }
  // The file must both decipher and have a root element to be written to.
  if (ReadCatalogueDocument(ctx, file, doc) && doc.document_element()) return true;
  const std::string name = file.filename().string();
  // Reached for a file that exists but cannot be read; it is left on disk and the writer gives up.
  ctx.ui->Message(MessageKind::Error, kProgramTitle,
                  FormatRs(rsfilenotdec, "%s", {name}, "File " + name + " is cripted with unknown key", &ctx.log));
  return false;
}

ClashCode Save(AppContext& ctx, const fs::path& file, const pugi::xml_document& doc) {
  if (WriteEncipheredDocument(file, doc, ctx.catalogue_key)) return kSaved;
  const std::string name = file.filename().string();
  ctx.log.WriteLog("Cannot write " + file.string());
  ctx.ui->Message(MessageKind::Error, kProgramTitle,
                  FormatRs(rsentrynotwritten, "%s", {name}, "File " + name + " could not be written", &ctx.log));
  return kNotWritten;
}

void AddInfo(pugi::xml_node infos, const char* kind, const std::string& value) {
  if (value.empty()) return;
  pugi::xml_node info = infos.append_child("info");
  info.append_attribute("name").set_value(kind);
  info.text().set(value.c_str());
}

// The "software" element of an Extra entry; attributes in name order ("ID" first).
void AppendExtraElement(AppContext& ctx, pugi::xml_node root, const Software& entry, const std::string& id,
                        const ExtraChoice& choice, bool modification) {
  pugi::xml_node e = root.append_child("software");
  e.append_attribute("ID").set_value(id.c_str());
  if (choice.derivate_on) e.append_attribute("derivata").set_value(entry.Derivata.c_str());
  e.append_attribute("name").set_value(entry.Name.c_str());
  e.append_attribute("nameISO").set_value(entry.NameISO.c_str());
  if (choice.type_enabled) e.append_attribute("tipo").set_value(entry.Tipo.c_str());
  if (!entry.Version.empty()) e.append_attribute("version").set_value(entry.Version.c_str());
  pugi::xml_node rules = e.append_child("regole");
  // Rule texts are enciphered one by one under the catalogue key, while the attributes stay plain.
  const Cipher cipher(ctx.catalogue_key);
  for (const Rule& r : ExtraRules(entry, choice, modification)) {
    pugi::xml_node rule = rules.append_child("regola");
    rule.append_attribute("name").set_value(r.Name.c_str());
    rule.text().set(cipher.Encipher(r.Value).c_str());
  }
  pugi::xml_node infos = e.append_child("infos");
  AddInfo(infos, "TextHelp", entry.TextHelp);
  AddInfo(infos, "LinkDownload", entry.LinkDownload);
  AddInfo(infos, "LinkHome", entry.LinkHome);
  for (const std::string& category : entry.Categories) AddInfo(infos, "Categoria", category);
  AddInfo(infos, "Note", entry.Note);
}

// The "-"-separated pieces of an ID.
std::vector<std::string> Pieces(const std::string& id) {
  // Splits at every dash, keeping empty pieces: "a--b" gives "a", "", "b", and an ID without a
  // dash gives itself alone.
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t dash = id.find('-', start);
    pieces.push_back(id.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) return pieces;
    start = dash + 1;
  }
}

}  // namespace

int EntryStamp::Draw() const {
  // An injected `random` takes over, which makes IDs predictable. Otherwise each thread has one
  // engine, seeded once, drawing from 1 to 100.
  if (random) return random();
  static thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(1, 100)(engine);
}

bool NeedsGrub4dos(BootMode mode) {
  return mode == BootMode::kGrub || mode == BootMode::kGrubInRam || mode == BootMode::kAutomenuIso;
}

bool EntryNeedsGrub4dos(const Software& entry) {
  for (const Rule& r : entry.Rules)
    if ((r.Name == "PathMenuUSB" || r.Name == "PathMenuISO") && ContainsNoCase(r.Value, "grub.exe")) return true;
  return false;
}

std::string ExtraFolderName(const std::string& name, const std::string& derivate,
                            std::chrono::system_clock::time_point now) {
  // A name shorter than three characters gives way to the derivate, which is empty for a
  // non-derivate entry. For example, "My Tool" gives "My " and then "My_", followed by the
  // 14-digit stamp.
  std::string head = FirstChars(CharCount(name) < 3 ? derivate : name, 3);
  // The folder name is a path piece on the target and in menu kernel lines: separators
  // and the characters a FAT name cannot hold would make it another path, and a blank
  // would end the kernel's path in a syslinux line.
  for (char& c : head)
    if (static_cast<unsigned char>(c) <= 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
      c = '_';
  return head + LocalStamp(now);
}

std::vector<Rule> ExtraRules(const Software& entry, const ExtraChoice& choice, bool modification) {
  using namespace extra_templates;
  // DirEstrazione always comes first. A derivate entry gets only an Uninstall rule naming that
  // folder, with no menu rules.
  std::vector<Rule> rules{{"DirEstrazione", entry.DirEstrazione}};
  if (choice.derivate_on) {
    rules.push_back({"Uninstall", "DirEstrazione"});
    return rules;
  }
  auto both = [&rules](const char* value) {
    rules.push_back({"PathMenuISO", value});
    rules.push_back({"PathMenuUSB", value});
  };
  switch (choice.mode) {
    case BootMode::kGrub:
      both(kG0);
      break;
    case BootMode::kGrubInRam:
      both(kG1);
      break;
    case BootMode::kMemdisk:
      both(kM0);
      break;
    case BootMode::kMemdiskRaw:
      both(kM1);
      break;
    case BootMode::kAutomenuIso:
      // Automenu adds only the USB menu line, and EFI adds only a GRUB2 menu rule, whereas the
      // other modes add the same line to both the ISO and USB menus.
      rules.push_back({"PathMenuUSB", modification ? kAutomenuModified : kAutomenuAdded});
      break;
    case BootMode::kEfiFile:
      rules.push_back({"CreaMenuGRUB2", kE});
      break;
  }
  // The removal path follows the folder the image lives in: "/_ISO_/name_iso" for Automenu and
  // "/Extra/name_iso" otherwise.
  rules.push_back(
      {"Uninstall", std::string("/") + (choice.mode == BootMode::kAutomenuIso ? "_ISO_" : "Extra") + "/name_iso"});
  return rules;
}

BootMode DetectBootMode(const Software& entry) {
  static const std::pair<const char*, BootMode> endings[] = {
      {"map --hook; chainloader (hd32)", BootMode::kGrub},
      {"map --hook; root (hd32); chainloader (hd32)", BootMode::kGrubInRam},
      {"|iso", BootMode::kMemdisk},
      {"|iso raw", BootMode::kMemdiskRaw},
      {"|--config-file=/_ISO_/BOOT/ISO-Extra.lst", BootMode::kAutomenuIso},
      {"|# Testing EFI", BootMode::kEfiFile}};
  // With no matching rule the mode stays kGrub. When several rules match, the last one decides.
  // The endings cannot both match one text; for example, "|iso raw" does not end with "|iso".
  BootMode mode = BootMode::kGrub;
  for (const Rule& r : entry.Rules) {
    if (r.Name != "PathMenuISO" && r.Name != "PathMenuUSB" && r.Name != "PathMenuEFI" && r.Name != "CreaMenuGRUB2")
      continue;
    for (const auto& [ending, m] : endings)
      if (r.Value.size() >= std::string_view(ending).size() && r.Value.ends_with(ending)) mode = m;
  }
  return mode;
}

ClashCode AddExtraEntry(AppContext& ctx, Software& entry, const ExtraChoice& choice, const EntryStamp& stamp) {
  const fs::path file = ctx.cfg() / kExtraCatalogue;
  pugi::xml_document doc;
  if (!OpenForWriting(ctx, file, "extra", doc)) return kNotWritten;
  pugi::xml_node root = doc.document_element();
  // Only the display name is checked for a clash here; two added entries may share an image name.
  for (pugi::xml_node e : root.children())
    if (e.type() == pugi::node_element && entry.Name == e.attribute("name").value()) return kNameUsed;

  const size_t n = ElementCount(root);
  std::string prefix = "s-ex-ISO-";
  if (choice.derivate_on)
    prefix = "s-ex-" + FirstChars(entry.Derivata, 3) + "-";
  else if (choice.mode == BootMode::kAutomenuIso)
    prefix = "s-ex-AUT-";
  // The work is done on a copy, so the caller's ID and folder change only once the file is saved.
  Software stored = entry;
  stored.ID = FreeExtraId(prefix, n, IdsOf(root), stamp);
  stored.DirEstrazione = ExtraFolderName(entry.Name, choice.derivate_on ? entry.Derivata : "", stamp.now);
  AppendExtraElement(ctx, root, stored, stored.ID, choice, false);
  ClashCode saved = Save(ctx, file, doc);
  if (saved == kSaved) {
    entry.ID = stored.ID;
    entry.DirEstrazione = stored.DirEstrazione;
  }
  return saved;
}

ClashCode ModifyExtraEntry(AppContext& ctx, const Software& entry, const ExtraChoice& choice) {
  const fs::path file = ctx.cfg() / kExtraCatalogue;
  pugi::xml_document doc;
  if (!OpenForWriting(ctx, file, "extra", doc)) return kNotWritten;
  pugi::xml_node root = doc.document_element();
  // The old element is removed first so that the entry cannot clash with itself. If a clash is
  // found, nothing is saved and the file keeps the old element.
  if (pugi::xml_node old = root.find_child_by_attribute("ID", entry.ID.c_str())) root.remove_child(old);
  ClashCode clash = kSaved;
  // When several elements clash, the last one decides the code.
  for (pugi::xml_node e : root.children()) {
    if (e.type() != pugi::node_element) continue;
    if (entry.Name == e.attribute("name").value()) clash = kNameUsed;
    if (entry.NameISO == e.attribute("nameISO").value()) clash = kImageNameUsed;
  }
  if (clash != kSaved) return clash;
  AppendExtraElement(ctx, root, entry, entry.ID, choice, true);
  return Save(ctx, file, doc);
}

ClashCode AddUsefulEntry(AppContext& ctx, Software& entry) {
  const fs::path file = ctx.cfg() / kUserUsefulCatalogue;
  pugi::xml_document doc;
  if (!OpenForWriting(ctx, file, "softeng", doc)) return kNotWritten;
  pugi::xml_node root = doc.document_element();
  ClashCode clash = kSaved;
  for (pugi::xml_node e : root.children()) {
    if (e.type() != pugi::node_element) continue;
    if (entry.Name == e.attribute("name").value()) clash = kNameUsed;
    if (entry.NameISO == e.attribute("nameFile").value()) clash = kImageNameUsed;
  }
  if (clash != kSaved) return clash;
  // The count of entries, moved on past an ID a deletion left in use.
  const std::set<std::string> taken = IdsOf(root);
  size_t n = ElementCount(root);
  while (taken.count("s-sofmy-ISO-" + std::to_string(n))) ++n;
  const std::string id = "s-sofmy-ISO-" + std::to_string(n);

  pugi::xml_node e = root.append_child("software");
  e.append_attribute("ID").set_value(id.c_str());
  e.append_attribute("name").set_value(entry.Name.c_str());
  e.append_attribute("nameFile").set_value(entry.NameISO.c_str());
  if (!entry.Version.empty()) e.append_attribute("version").set_value(entry.Version.c_str());
  pugi::xml_node infos = e.append_child("infos");
  AddInfo(infos, "LinkDownload", entry.LinkDownload);
  AddInfo(infos, "LinkHome", entry.LinkHome);
  for (const std::string& category : entry.Categories) AddInfo(infos, "Categoria", category);
  // The help text is stored as the "Note" info of a useful entry.
  AddInfo(infos, "Note", entry.TextHelp);
  ClashCode saved = Save(ctx, file, doc);
  if (saved == kSaved) entry.ID = id;
  return saved;
}

// The base is the first 16 characters for IDs starting "s-win-XP" and 17 for the others; a shorter
// ID stays whole.
std::string WindowsBaseId(const std::string& id) { return id.substr(0, StartsWith(id, "s-win-XP") ? 16 : 17); }

bool IsWindowsCopyId(const std::string& id) {
  if (!StartsWith(id, "s-win")) return false;
  std::vector<std::string> pieces = Pieces(id);
  // A copy's ID has at least five dash pieces, and its fifth has exactly three characters. For
  // example, "s-win-a-b-xyz" qualifies.
  return pieces.size() >= 5 && pieces[4].size() == 3;
}

ClashCode CheckWindowsNames(AppContext& ctx, const Software& entry) {
  const fs::path file = ctx.cfg() / kWindowsCatalogue;
  pugi::xml_document doc;
  // A missing or unreadable Windows catalogue reports no clash.
  if (!Exists(file) || !ReadCatalogueDocument(ctx, file, doc)) return kSaved;
  ClashCode clash = kSaved;
  for (pugi::xml_node e : doc.document_element().children()) {
    if (e.type() != pugi::node_element) continue;
    if (entry.Name == e.attribute("name").value()) clash = kNameUsed;
    // An empty image name matches nothing: every catalogue entry without one would clash.
    if (!entry.NameISO.empty() && entry.NameISO == e.attribute("nameISO").value()) clash = kImageNameUsed;
  }
  return clash;
}

bool StoreWindowsCopy(AppContext& ctx, Software& entry) {
  const fs::path file = ctx.cfg() / kIsoLoadedFile;
  pugi::xml_document doc;
  const StateRead read = ReadStateDocument(ctx, file, doc);
  if (read == StateRead::kDamaged) return false;  // a damaged file that stays in place is not replaced
  const bool existed = read == StateRead::kRead;
  // A new document takes the ID entry.ID + "0". An existing one takes the base ID plus the
  // smallest number from 1 that is not yet in use.
  pugi::xml_node root = existed ? doc.document_element() : doc.append_child("ISOs");
  std::string id = entry.ID + "0";
  if (existed) {
    const std::string base = WindowsBaseId(entry.ID);
    const std::set<std::string> taken = IdsOf(root);
    for (int n = 1;; ++n)
      if (!taken.count(base + std::to_string(n))) {
        id = base + std::to_string(n);
        break;
      }
  }
  pugi::xml_node e = root.append_child("software");
  e.append_attribute("ID").set_value(id.c_str());
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"name", &entry.Name},
                                    {"nameIso", &entry.IsoFile},
                                    {"pathIso", &entry.IsoPath},
                                    {"version", &entry.IsoVersion},
                                    {"TextHelp", &entry.TextHelp}})
    e.append_child(name).text().set(value->c_str());
  if (!SaveStateDocument(ctx, file, doc)) return false;
  // The caller's ID changes only after the write succeeds.
  entry.ID = id;
  return true;
}

bool IsImageAssigned(AppContext& ctx, const std::string& path) {
  const fs::path file = ctx.cfg() / kIsoLoadedFile;
  pugi::xml_document doc;
  // This reads with ReadKeyedDocument directly, so a damaged file is not set aside here, only
  // answered with false. Paths compare as exact strings.
  if (!Exists(file) || !ReadKeyedDocument(file, ctx.catalogue_key, doc)) return false;
  for (pugi::xml_node e : doc.document_element().children())
    if (e.type() == pugi::node_element &&
        std::string(e.child("pathIso").child_value()) + e.child("nameIso").child_value() == path)
      return true;
  return false;
}

void LoadWindowsCopies(AppContext& ctx, SoftwareList& windows) {
  const fs::path file = ctx.cfg() / kIsoLoadedFile;
  pugi::xml_document doc;
  if (!Exists(file) || ReadStateDocument(ctx, file, doc) != StateRead::kRead) return;
  // Only the catalogue's own entries, counted before any copies are appended, are searched. Every
  // entry whose ID begins the copy's ID yields a copy.
  const size_t catalogue_entries = windows.size();
  for (pugi::xml_node e : doc.document_element().children()) {
    if (e.type() != pugi::node_element) continue;
    const std::string id = e.attribute("ID").value();
    if (!IsWindowsCopyId(id)) continue;
    for (size_t i = 0; i < catalogue_entries; ++i) {
      if (windows[i].ID.empty() || id.compare(0, windows[i].ID.size(), windows[i].ID) != 0) continue;
      Software copy = windows[i];
      copy.ID = id;
      // This index is in range because IsWindowsCopyId already required five pieces.
      const std::string p = Pieces(id)[4];
      if (ContainsNoCase(copy.Derivata, "XP"))
        copy.DirEstrazione = "w" + p + "|wxp" + p;
      else
        copy.DirEstrazione = p + (windows[i].DirEstrazione.size() > 3 ? windows[i].DirEstrazione.substr(3, 3) : "");
      const std::string count = std::to_string(windows.size());
      // The prefix is the list size at that moment, so each copy gets a different number. For
      // example, size 12 and NomeBCD "Win10x64" give "12Win10", cut to 7 characters.
      copy.NomeBCD = (count + copy.NomeBCD).substr(0, 7);
      copy.NomeSoftware = (count + copy.NomeSoftware).substr(0, 7);
      windows.push_back(std::move(copy));
    }
  }
}

fs::path UninstalledIni(const AppContext& ctx) { return ctx.cfg() / "uninstalled.ini"; }

// Returns false when the file is missing or unreadable or the ID is absent. Removing the last
// element deletes the file. The ID is marked in uninstalled.ini only after the deletion or the
// save succeeds.
bool RemoveUserEntry(AppContext& ctx, const fs::path& file, const std::string& id) {
  pugi::xml_document doc;
  if (!Exists(file) || !ReadKeyedDocument(file, ctx.catalogue_key, doc)) return false;
  pugi::xml_node root = doc.document_element();
  pugi::xml_node found = root.find_child_by_attribute("ID", id.c_str());
  if (!found) return false;
  root.remove_child(found);
  std::error_code ec;
  if (ElementCount(root) == 0) {
    if (!fs::remove(file, ec)) {
      ctx.log.WriteLog("Cannot delete " + file.string());
      return false;
    }
  } else if (Save(ctx, file, doc) != kSaved) {
    return false;
  }
  Settings(UninstalledIni(ctx)).WriteString("Uninstalled", id, "True");
  return true;
}

}  // namespace velmo
