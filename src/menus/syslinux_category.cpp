// The category menus VELMO/<category>.cfg of the BIOS menus.

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "menus/extra_ini.h"
#include "menus/menu_text.h"
#include "menus/syslinux_blocks.h"
#include "menus/syslinux_menu.h"
#include "menus/target_inventory.h"

namespace velmo {

namespace fs = std::filesystem;
using menus::ContainsNoCase;
using menus::EqualsNoCase;
using menus::Lines;
using menus::ReplaceAllNoCase;

namespace {

// State shared by the helpers while one category file is written: out collects the lines in order,
// extraction carries a folder from AddEntry to the placeholder substitution of the lines written
// after it, and automenu_taken lets only the first automatic folder menu through.
struct CategoryWriter {
  const MenuBuild& build;
  AppContext& ctx;
  bool update;  // the "Update menu" variant
  std::string category;
  std::string catalogue_file;
  Lines out;
  // The extraction folder put in place of "DirEstrazione": the one of the last derived
  // entry written into this file.
  std::string extraction;
  bool automenu_taken = false;

  // Anything not USB counts as ISO; this picks PathMenuISO or PathMenuUSB rules, the back target,
  // and whether entries come from the main list or the inventory.
  bool iso() const { return !build.IsUsb(); }
  bool extra_file() const { return EqualsNoCase(catalogue_file, kExtraCatalogue); }
  void Log(const std::string& line) const { ctx.log.WriteLog(line); }
};

// One entry per extra.ini item: the kernel line, then each ';'-separated piece of append as its
// own indented line, so append "initrd /a.gz;APPEND quiet" gives "    initrd /a.gz" and "
// APPEND quiet". The log line is written only for the Extra file, but the items go into every file
// that calls this.
void AddUserItems(CategoryWriter& w, const ExtraIni& ini) {
  std::vector<ExtraItem> items = ini.Items();
  if (!items.empty() && w.extra_file()) w.Log("Insert extra item menu");
  for (const ExtraItem& item : items) {
    w.out.push_back("#boot di " + item.name);
    w.out.push_back("label Boot from " + item.name);
    w.out.push_back("menu label Boot from ^" + item.name);
    w.out.push_back("MENU INDENT 1");
    w.out.push_back("    kernel " + item.kernel);
    for (const std::string& piece : menus::SplitList(item.append, ';')) w.out.push_back("    " + piece);
    w.out.push_back("#");
  }
}

void AddChainedMenus(CategoryWriter& w, const ExtraIni& ini, const char* key, const char* log_line) {
  std::vector<std::string> paths = ini.List(key);
  if (paths.empty()) return;
  w.Log(log_line);
  for (const std::string& path : paths) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    const std::string base = menus::BaseNameOf(path);
    const std::string file = menus::FileNameOf(path);
    w.out.insert(w.out.end(), {"#boot di " + base, "label Boot from " + base, "menu label Boot from ^" + base,
                               "MENU INDENT 1", "    kernel /vesamenu.c32", "    APPEND /ExtraMenu/" + file, "#"});
    fs::path folder = ResolveRulePath(w.build.output, "ExtraMenu").value_or(w.build.output / "ExtraMenu");
    fs::create_directories(folder, ec);
    fs::copy_file(path, folder / file, fs::copy_options::overwrite_existing, ec);
    // copy_file clears ec on success, so only a failed copy is reported here, with its target
    // path.
    if (ec) menus::ReportFileError(w.build, "EFCreateError", ec.message() + ": " + (folder / file).string());
  }
}

// The installed entries of a USB build, as copies of their catalogue entries whose rule
// list is the menu line recorded on the stick.
SoftwareList EntriesFromInventory(CategoryWriter& w) {
  SoftwareList entries;
  std::optional<std::vector<InventoryRecord>> records = ReadTargetInventory(w.build.root);
  // A missing or unparsable inventory gives an empty list, so the file gets only its fixed blocks
  // and user items.
  if (!records) return entries;
  for (size_t i = 0; i < records->size(); ++i) {
    const InventoryRecord& rec = (*records)[i];
    const std::string n = std::to_string(i);
    if (!w.update) w.Log("--> " + n + " <--");
    w.Log("item " + n + ": load attributes");
    w.Log("item " + n + ": load menu lines");
    // The record is looked up in the catalogue named by its nameXML; the loop does not stop, so
    // when several entries share the ID the last one wins.
    const Software* found = nullptr;
    std::string source = rec.nameXML;
    if (const SoftwareList* list = w.build.catalogues.ForFile(rec.nameXML))
      for (const Software& s : *list)
        if (s.ID == rec.ID) found = &s;
    // When building, a record whose tipo names this category may also come from the Extra
    // catalogue; source then becomes the Extra file name, so BelongsHere and AddNormalEntry treat
    // the copy as an Extra entry.
    if (!found && !w.update && rec.HasTipo && EqualsNoCase(rec.tipo, w.category) && w.build.catalogues.extra) {
      for (const Software& s : *w.build.catalogues.extra)
        if (s.ID == rec.ID) found = &s;
      source = kExtraCatalogue;
    }
    if (!found) {
      w.Log("Not in the catalogue: " + rec.ID);
      continue;
    }
    // The copy keeps the catalogue's texts but takes its derivation and menu lines from the stick,
    // so the menu follows what was installed.
    Software copy = *found;
    copy.SourceFile = source;
    copy.Derivata = rec.Der;
    copy.IsDerivate = !rec.Der.empty();
    copy.Rules.clear();
    // On update every recorded PathMenuUSB value is kept, empty ones included; when building only
    // the first non-empty one is. Values "", "a|b", "c|d" give all three on update and only "a|b"
    // when building.
    for (const std::string& value : rec.Values("PathMenuUSB")) {
      if (w.update) {
        w.Log("PathMenuUSB trovato " + value);
        copy.Rules.push_back({"PathMenuUSB", value});
      } else if (!value.empty()) {
        copy.Rules.push_back({"PathMenuUSB", value});  // the first non-empty line only
        break;
      }
    }
    w.Log(w.update ? "adding software specific to list 1" : "adding software specific to list 2 ");
    entries.push_back(std::move(copy));
  }
  return entries;
}

// An entry belongs here when it came from this category's catalogue, or, when building, when
// LowerAscii(Tipo) equals LowerFirst(category).
bool BelongsHere(const CategoryWriter& w, const Software& s) {
  if (EqualsNoCase(s.SourceFile, w.catalogue_file)) return true;
  return !w.update && s.HasTipo && menus::LowerAscii(s.Tipo) == menus::LowerFirst(w.category);
}

// Windows-catalogue entries whose derivation contains "DER_quillon" get the sub-menu layout,
// except the one ID excluded here, which stays a normal entry.
bool IsQuillonWindows(const Software& s) {
  return EqualsNoCase(s.SourceFile, kWindowsCatalogue) && ContainsNoCase(s.Derivata, "DER_quillon") &&
         !ContainsNoCase(s.ID, "s-win-PE2-0100-0");
}

// Both replacements ignore case; w.extraction is empty until a derived ISO entry has set it, and
// otherwise holds the folder of the last such entry.
std::string Placeholders(const CategoryWriter& w, const Software& s, std::string text) {
  text = ReplaceAllNoCase(text, "DirEstrazione", w.extraction);
  return ReplaceAllNoCase(text, "NomeSoftware", s.NomeSoftware);
}

// Turns one "kernel|append" line into a MENU BEGIN/MENU END block: a back row, a disabled heading,
// a memdisk entry booting /boot/<NomeSoftware>.iso, then Default and GRUB 0.44 entries sharing the
// append text; a kernel line with "/boot/grub/x" becomes "/boot/grub044/x" in the second.
void AddWindowsSubMenu(CategoryWriter& w, const Software& s, const std::string& line) {
  std::vector<std::string> fields = menus::SplitList(line, '|');
  const std::string K = fields.empty() ? std::string() : fields[0];
  const std::string A = fields.size() > 1 ? fields[1] : std::string();
  const std::string& N = s.Name;
  // Update writes the recorded append text unchanged and leaves out the '^' hot-key marker;
  // building fills in the placeholders.
  const std::string append = w.update ? A : Placeholders(w, s, A);
  const std::string hot = w.update ? "menu label Boot from " : "menu label Boot from ^";
  Lines& o = w.out;
  o.insert(o.end(), {"MENU BEGIN " + N, "MENU TITLE . " + N, "#"});
  o.insert(o.end(),
           {"#boot torna indietro", "label <==Back", "kernel /vesamenu.c32", "append /VELMO/windows.cfg", "#"});
  o.insert(o.end(), {"LABEL -", "MENU LABEL Alternative boot methods:", "MENU INDENT 1", "MENU DISABLE", "#"});
  o.insert(o.end(), {"#boot di " + N + " (memdisk)", "label Boot from " + N + " (memdisk)",
                     "menu label Boot from ^" + N + " (memdisk)", "MENU INDENT 1", "     kernel /memdisk",
                     "     INITRD /boot/" + s.NomeSoftware + ".iso", "     APPEND iso", "TEXT HELP",
                     "        " + s.TextHelp, "ENDTEXT", "#", "#"});
  o.insert(o.end(), {"#boot di " + N + " (Default)", "label Boot from " + N + " (Default)", hot + N + " (Default)",
                     "MENU INDENT 1", "    " + K, "    APPEND " + append});
  menus::AddHelpBlock(o, s.TextHelp);
  o.insert(o.end(),
           {"#boot di " + N + " (GRUB 0.44)", "label Boot from " + N + " (GRUB 0.44)", hot + N + " (GRUB 0.44)",
            "MENU INDENT 1", "    " + menus::ReplaceAll(K, "/boot/grub", "/boot/grub044"), "    APPEND " + append});
  menus::AddHelpBlock(o, s.TextHelp);
  o.insert(o.end(), {"#boot torna indietro", "label <==Back", "kernel /vesamenu.c32", "append /VELMO/windows.cfg", "#",
                     "MENU END", "#"});
}

// Line format is "title|kernel[|append[|last]]". With name "Foo", "name_software|kernel
// /memdisk|initrd /boot/x.iso|iso" gives label "Boot from Foo", "    kernel /memdisk", "    initrd
// /boot/x.iso" and "    APPEND iso".
void AddNormalEntry(CategoryWriter& w, const Software& s, const std::string& line) {
  std::vector<std::string> f = menus::SplitList(line, '|');
  if (f.size() < 2) {
    // A line without a kernel cannot make an entry; the rest of the menu still can.
    w.Log("Menu line without kernel for " + s.Name + ": " + line);
    return;
  }
  const std::string T = w.update ? f[0] : ReplaceAllNoCase(f[0], "name_software", s.Name);
  Lines& o = w.out;
  o.push_back("#boot di " + T);
  o.push_back((w.update ? "label Boot " : "label Boot from ") + T);
  o.push_back("menu label Boot from ^" + T);
  o.push_back("MENU INDENT 1");
  // The extraction folder of a derived entry may appear in its kernel path as well.
  o.push_back("    " + (w.update ? f[1] : ReplaceAllNoCase(f[1], "DirEstrazione", w.extraction)));
  if (f.size() > 2) {
    std::string append = f[2];
    if (!w.update) {
      // A plain Extra entry names its own image, whichever category file lists it.
      if (!s.IsDerivate && EqualsNoCase(s.SourceFile, kExtraCatalogue))
        append = ReplaceAllNoCase(append, "name_iso", menus::FileNameOf(s.IsoFile));
      append = Placeholders(w, s, append);
    }
    // With exactly three fields the third is the APPEND text itself; with four it becomes a line
    // of its own and the fourth is the APPEND text.
    if (f.size() == 3) {
      o.push_back("    APPEND " + append);
    } else {
      o.push_back("    " + append);
      o.push_back("    APPEND " + f[3]);
    }
  }
  menus::AddHelpBlock(o, s.TextHelp);
  w.Log("line insert " + s.Name);
}

// On ISO a derived entry uses its template's rules (none when the catalogues have no template) and
// sets w.extraction to DirEstrazione up to the first '|': "Foo|bar" gives "Foo", and a value
// without '|' is kept whole.
void AddEntry(CategoryWriter& w, const Software& s) {
  w.Log((w.update ? "Prepare lines for " : "Insert ISO ") + s.Name + (w.update ? "" : " to specific menu"));
  const std::vector<Rule>* rules = &s.Rules;
  if (w.iso() && s.IsDerivate) {
    const Software* base = w.build.catalogues.Template(s.Derivata);
    // Static, so rules can still point at it after this block ends.
    static const std::vector<Rule> none;
    rules = base ? &base->Rules : &none;
    w.extraction = s.DirEstrazione.substr(0, s.DirEstrazione.find('|'));
  }
  const std::string rule_name = w.iso() ? "PathMenuISO" : "PathMenuUSB";
  std::vector<std::string> lines;
  bool has_automenu = false;
  for (const Rule& r : *rules) {
    if (r.Name != rule_name) continue;
    // A USB stick has one automatic folder menu: the first entry that brings one wins.
    if (!w.update && !w.iso() && ContainsNoCase(r.Value, "Automenu USB folder")) {
      if (w.automenu_taken) continue;
      has_automenu = true;
    }
    lines.push_back(r.Value);
  }
  // Set only after the loop, so several automenu lines of one entry all stay while later entries
  // drop theirs.
  if (has_automenu) w.automenu_taken = true;
  for (const std::string& line : lines) {
    // Update keeps empty values in the rules; they are dropped here so they make no entry.
    if (line.empty()) continue;
    if (IsQuillonWindows(s))
      AddWindowsSubMenu(w, s, line);
    else
      AddNormalEntry(w, s, line);
  }
}

// Writes the blocks in a fixed order: header, title, back, user items, chained menus (Extra file
// only), entries, back, reboot, closing line. The result is SaveMenu's, and "created" is logged
// either way.
bool WriteCategoryMenu(const MenuBuild& build, const std::string& category, const std::string& catalogue_file,
                       bool update) {
  // Aggregate order follows the fields: extraction starts empty and automenu_taken false.
  CategoryWriter w{build, *build.ctx, update, category, catalogue_file, {}, {}, false};
  w.Log(Repeat('.', 20));
  w.Log((update ? "Create menu (USB --> Update menu) --> " : "Create menu (--> menu) --> ") + category);
  w.Log(Repeat('.', 20));
  menus::AddHeader(w.out, w.ctx.program_version);
  menus::AddTitleBlock(w.out, "MENU LABEL " + category + ":");
  menus::AddBackBlock(w.out, w.iso());
  w.out.push_back("#");

  ExtraIni ini(build.extra_ini);
  AddUserItems(w, ini);
  if (w.extra_file()) {
    AddChainedMenus(w, ini, kMenuIsolinuxKey, "Insert extra menu isolinux");
    AddChainedMenus(w, ini, kMenuGrub4dosKey, "Insert menu grub4dos");
  }

  SoftwareList from_inventory;
  const SoftwareList* entries = &from_inventory;
  // ISO lists the build's main list, or nothing when there is none; USB lists the inventory
  // copies, which from_inventory keeps alive while entries points at them.
  if (w.iso()) {
    static const SoftwareList none;
    entries = build.main_list ? build.main_list : &none;
  } else {
    from_inventory = EntriesFromInventory(w);
  }
  w.Log("Write from list to menu files 1  " + category);
  for (const Software& s : *entries)
    if (BelongsHere(w, s)) AddEntry(w, s);

  menus::AddBackBlock(w.out, w.iso());
  menus::AddRebootBlock(w.out);
  menus::AddClosingLine(w.out);
  const std::string name = "VELMO/" + menus::LowerFirst(category) + ".cfg";
  fs::path file = ResolveRulePath(build.output, name).value_or(build.output / name);
  bool saved = menus::SaveMenu(w.build, file, w.out);
  w.Log("Menu " + category + " created");
  return saved;
}

}  // namespace

bool BuildCategoryMenu(const MenuBuild& build, const std::string& category, const std::string& catalogue_file) {
  return WriteCategoryMenu(build, category, catalogue_file, false);
}

// Works on a copy forced to USB mode, so the inventory is the source whatever mode the caller's
// build has, and that build is left unchanged.
bool UpdateCategoryMenu(const MenuBuild& build, const std::string& category, const std::string& catalogue_file) {
  MenuBuild usb = build;
  usb.build_mode = "USB";
  return WriteCategoryMenu(usb, category, catalogue_file, true);
}

}  // namespace velmo
