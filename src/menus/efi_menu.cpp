// The UEFI main menu boot/grub/grub.cfg and the entry lists behind it.

#include "menus/efi_menu.h"

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "menus/grub_template.h"
#include "menus/menu_strings.h"
#include "menus/menu_text.h"
#include "menus/syslinux_blocks.h"
#include "menus/target_inventory.h"

namespace velmo {

namespace fs = std::filesystem;
using menus::ContainsNoCase;
using menus::EqualsNoCase;
using menus::Lines;

namespace {

// Each value indexes both the array of five entry lists and MenuCategories(), so the two orders
// must agree.
enum { kAntivirus, kUtility, kLinux, kWindows, kExtra };

// IDs are compared exactly, case included, with a linear search; a null list is treated as empty
// and yields nullptr.
const Software* FindById(const SoftwareList* list, const std::string& id) {
  if (!list) return nullptr;
  for (const Software& s : *list)
    if (s.ID == id) return &s;
  return nullptr;
}

// The list an inventory record goes to: by its catalogue file, an Extra entry by its tipo.
int ListOfRecord(const InventoryRecord& rec) {
  const auto& categories = MenuCategories();
  for (int c : {kAntivirus, kUtility, kLinux}) {
    if (EqualsNoCase(rec.nameXML, categories[c].catalogue)) return c;
    // An Extra-catalogue record whose tipo names one of the first three categories joins that
    // list; with any other tipo it matches nothing here and ends at -1.
    if (EqualsNoCase(rec.nameXML, kExtraCatalogue) && rec.HasTipo && EqualsNoCase(rec.tipo, categories[c].name))
      return c;
  }
  if (EqualsNoCase(rec.nameXML, kWindowsCatalogue)) return kWindows;
  if (EqualsNoCase(rec.nameXML, kExtraCatalogue) && !rec.HasTipo) return kExtra;
  return -1;
}

// Each record of the inventory under build.root is matched to its catalogue entry; when no
// inventory can be read, all five lists stay empty.
void AddInventoryEntries(const MenuBuild& build, std::array<SoftwareList, 5>& lists) {
  std::optional<std::vector<InventoryRecord>> records = ReadTargetInventory(build.root);
  if (!records) return;
  for (const InventoryRecord& rec : *records) {
    // A record with a tipo is looked up first in the Extra catalogue and then in the catalogue its
    // nameXML names. A record with no catalogue match, or one whose list is -1, is skipped.
    const Software* found = rec.HasTipo ? FindById(build.catalogues.extra, rec.ID)
                                        : FindById(build.catalogues.ForFile(rec.nameXML), rec.ID);
    if (!found) found = FindById(build.catalogues.ForFile(rec.nameXML), rec.ID);
    int list = ListOfRecord(rec);
    if (!found || list < 0) continue;
    // The copy keeps the catalogue data but takes the record's source file and only its recorded
    // PathMenuEFI and CreaMenuGRUB2 rules, so the catalogue's own rules never reach this menu.
    Software copy = *found;
    copy.SourceFile = rec.nameXML;
    copy.Rules.clear();
    for (const Rule& r : rec.menu_rules)
      if (r.Name == "PathMenuEFI" || r.Name == "CreaMenuGRUB2") copy.Rules.push_back(r);
    lists[list].push_back(std::move(copy));
  }
}

// Returns true at the first rule that can give a menu: any CreaMenuGRUB2, a PathMenuEFI with two
// or more fields, or a one-field PathMenuEFI whose file is found under output, then under root,
// then by on_target. Example: extraction "linux/mint" turns "DirEstrazione/boot/grub/x.cfg" into
// "linux/mint/boot/grub/x.cfg"; with an empty extraction the field is used as it stands.
bool UsableRules(const MenuBuild& build, const std::vector<Rule>& rules, const std::string& extraction) {
  for (const Rule& r : rules) {
    if (r.Name == "CreaMenuGRUB2") return true;
    if (r.Name != "PathMenuEFI") continue;
    std::vector<std::string> f = menus::SplitList(r.Value, '|');
    // A menu entry written out in the rule needs no file on the stick.
    if (f.size() > 1) return true;
    if (f.empty()) continue;
    std::string path = extraction.empty() ? f[0] : menus::ReplaceAllNoCase(f[0], "DirEstrazione", extraction);
    build.ctx->log.WriteLog("Check menu EFI " + path);
    if (menus::FileExistsUnder(build.output, path)) return true;
    if (!build.root.empty() && menus::FileExistsUnder(build.root, path)) return true;
    if (build.on_target && build.on_target(path)) return true;
  }
  return false;
}

// The entry's own rules decide first. Only a derivate outside a USB build then falls back to its
// template's rules, with the template's DirEstrazione pointed at the entry's own extraction
// folder.
bool HasUefiMenu(const MenuBuild& build, const Software& s) {
  if (UsableRules(build, s.Rules, "")) return true;
  if (build.IsUsb() || !s.IsDerivate) return false;
  const Software* base = build.catalogues.Template(s.Derivata);
  return base && UsableRules(build, base->Rules, s.DirEstrazione);
}

// Windows entries are chosen only by their derivation template or ID, case-insensitively, and
// their rules are not looked at.
bool IsWindowsBootEntry(const Software& s) {
  return ContainsNoCase(s.Derivata, "Windows_installer_DER") || ContainsNoCase(s.Derivata, "WindowsPE_2_DER") ||
         ContainsNoCase(s.ID, "s-win-PE2-01");
}

bool WriteEfiMenu(const MenuBuild& build, bool update) {
  AppContext& ctx = *build.ctx;
  // grub.cod is looked for under output, with output/efi/boot/grub.cod used when the rule path
  // does not resolve. Its head and tail wrap the category entries.
  const fs::path cod = ResolveRulePath(build.output, "efi/boot/grub.cod").value_or(build.output / "efi/boot/grub.cod");
  GrubTemplate t = LoadGrubTemplate(cod, GrubTemplateKey(ctx.settings));
  std::array<SoftwareList, 5> lists = EfiEntryLists(build);
  Lines out = t.head;
  bool all_saved = true;
  const auto& categories = MenuCategories();
  // A category gets its menuentry and its .cfg file only when at least one of its entries
  // qualifies. Otherwise nothing is written for it, not even an empty file.
  for (int c = 0; c < 5; ++c) {
    bool exists = false;
    for (const Software& s : lists[c]) {
      exists = c == kWindows ? IsWindowsBootEntry(s) : HasUefiMenu(build, s);
      if (exists) break;
    }
    if (!exists) continue;
    const std::string category = categories[c].name;
    // Example: category "Linux" gives "linux.cfg", which is loaded by configfile
    // /boot/grub/linux.cfg. The menuentry title keeps a leading blank inside its quotes.
    const std::string file = menus::LowerAscii(category) + ".cfg";
    out.insert(out.end(), {"menuentry \" " + category + "\" {", "    echo \"Loading " + category + " menu...\"",
                           "    configfile /boot/grub/" + file, "}", "#"});
    // The menuentry stays in grub.cfg even when its category file fails to save; the failure only
    // clears all_saved.
    bool saved = update ? UpdateEfiCategoryMenu(build, "boot\\grub\\" + file, lists[c])
                        : BuildEfiCategoryMenu(build, "boot\\grub\\" + file, lists[c]);
    all_saved = all_saved && saved;
  }
  out.insert(out.end(), t.tail.begin(), t.tail.end());
  fs::path file = ResolveRulePath(build.output, "boot/grub/grub.cfg").value_or(build.output / "boot/grub/grub.cfg");
  bool saved = menus::SaveMenu(build, file, out);
  std::error_code ec;
  // grub.cod is deleted after every run, whether or not grub.cfg was saved, and a removal error is
  // ignored.
  fs::remove(cod, ec);
  return saved && all_saved;
}

}  // namespace

// Outside a USB build, an entry goes to each category whose catalogue equals its SourceFile,
// ignoring case. An entry from any other file is dropped, and a null main_list gives five empty
// lists.
std::array<SoftwareList, 5> EfiEntryLists(const MenuBuild& build) {
  std::array<SoftwareList, 5> lists;
  if (build.IsUsb()) {
    AddInventoryEntries(build, lists);
    return lists;
  }
  if (!build.main_list) return lists;
  const auto& categories = MenuCategories();
  for (const Software& s : *build.main_list)
    for (int c = 0; c < 5; ++c)
      if (EqualsNoCase(s.SourceFile, categories[c].catalogue)) lists[c].push_back(s);
  return lists;
}

bool BuildEfiMenu(const MenuBuild& build) {
  AppContext& ctx = *build.ctx;
  // The "built" status and log line follow even when a file failed, so the caller learns of
  // failures only from the return value.
  build.Status(rsbuildingefimenu.Text());
  ctx.log.WriteLog("Building menu EFI");
  bool saved = WriteEfiMenu(build, false);
  build.Status(rsmenuefibuilt.Text());
  ctx.log.WriteLog("Menu EFI built");
  return saved;
}

bool UpdateEfiMenu(const MenuBuild& build, const std::function<void()>& extract_template) {
  AppContext& ctx = *build.ctx;
  ctx.log.WriteLog(rsupdmenustartefi.english());
  // The template is extracted before WriteEfiMenu so that grub.cod is there when it is loaded. The
  // copy's build_mode is set to "USB", while the caller's build stays untouched.
  if (extract_template) extract_template();
  MenuBuild usb = build;
  usb.build_mode = "USB";
  bool saved = WriteEfiMenu(usb, true);
  ctx.log.WriteLog(rsupdmenuendefi.english());
  return saved;
}

}  // namespace velmo
