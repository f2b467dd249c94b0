// The main BIOS menu: syslinux.cfg (USB) or isolinux.cfg (ISO).

#include "menus/syslinux_menu.h"

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "menus/extra_ini.h"
#include "menus/menu_strings.h"
#include "menus/menu_text.h"
#include "menus/syslinux_blocks.h"
#include "menus/target_inventory.h"
#include "menus/tools_menu.h"

namespace velmo {

namespace fs = std::filesystem;
using menus::EqualsNoCase;
using menus::Lines;

namespace {

struct CategoryEntry {
  const char* x;     // label Menu X
  const char* file;  // VELMO/<file>
  const char* help;
};

CategoryEntry EntryOf(const std::string& category, bool update) {
  if (category == "Antivirus")
    return {"antivirus", "antivirus.cfg", "Antivirus, Antispyware, Recovery Disk and more..."};
  if (category == "Utility") return {"Utility", "utility.cfg", "Utilities and more..."};
  if (category == "Linux") return {"Linux", "linux.cfg", "Linux lives and more..."};
  if (category == "Windows")
    return {"Windows", "windows.cfg", update ? "Windows Installer or Windows PE" : "Windows Installer or PE"};
  return {"Extra", "extra.cfg", "Your Extra softwares"};
}

// ISO build: the categories of the entries of MainList.
std::array<bool, 5> SwitchesFromMainList(const MenuBuild& build) {
  std::array<bool, 5> on{};
  if (!build.main_list) return on;
  const auto& categories = MenuCategories();
  for (const Software& s : *build.main_list) {
    for (size_t c = 0; c < 4; ++c) {
      const bool from_file = EqualsNoCase(s.SourceFile, categories[c].catalogue);
      // The Windows catalogue alone decides for Windows; the others follow "tipo" too.
      const bool by_tipo = c < 3 && s.HasTipo && EqualsNoCase(s.Tipo, categories[c].name);
      if (from_file || by_tipo) on[c] = true;
    }
    if (EqualsNoCase(s.SourceFile, kExtraCatalogue) && !s.HasTipo) on[4] = true;
  }
  return on;
}

// USB build: the categories the stick's inventory records menu lines for, through
// CFG/VociMenu.ini.
std::array<bool, 5> SwitchesFromInventory(const MenuBuild& build) {
  AppContext& ctx = *build.ctx;
  const fs::path voci_file = ctx.cfg() / kVociMenuFile;
  Settings voci(voci_file);
  if (HasInventory(build.root)) {
    std::error_code ec;
    fs::remove(voci_file, ec);
    for (const InventoryRecord& rec : ReadTargetInventory(build.root).value_or(std::vector<InventoryRecord>{})) {
      ctx.log.WriteLog("=================");
      ctx.log.WriteLog(rec.ID);
      ctx.log.WriteLog("=================");
      std::string category = CategoryOfCatalogue(rec.nameXML);
      if (rec.HasTipo && !rec.tipo.empty()) category = CanonicalCategory(rec.tipo);
      if (category.empty()) continue;
      bool has_line = false;
      for (const Rule& r : rec.menu_rules) has_line = has_line || r.Name == "PathMenuUSB";
      if (has_line) voci.WriteString("Menu", category, "OK");
    }
  }
  std::array<bool, 5> on{};
  const auto& categories = MenuCategories();
  for (size_t c = 0; c < categories.size(); ++c) on[c] = voci.ReadString("Menu", categories[c].name) == "OK";
  return on;
}

bool ExtraIniAsksForExtra(const MenuBuild& build) {
  ExtraIni ini(build.extra_ini);
  if (!ini.Exists()) return false;
  return ini.Value(kMenuIsolinuxKey) || ini.Value(kMenuGrub4dosKey) || ini.HasSection(ExtraIni::ItemSection(0));
}

bool WriteMainMenu(const MenuBuild& build, bool update) {
  AppContext& ctx = *build.ctx;
  const bool iso = !build.IsUsb();
  std::array<bool, 5> on = iso ? SwitchesFromMainList(build) : SwitchesFromInventory(build);
  ctx.log.WriteLog("Read ISO list to prepare menu");
  if (ExtraIniAsksForExtra(build)) on[4] = true;

  Lines out;
  menus::AddHeader(out, ctx.program_version);
  // The first hard disk: hd1 on the stick, which the BIOS numbers hd0 when it boots from
  // it; hd0 on the ISO, as a CD is not counted among the hard disks.
  const char* first_hard_disk = iso ? "    APPEND hd0 0" : "    APPEND hd1 0";
  // MENU DEFAULT: the header's MENU SEPARATOR is the menu's first row, so without it the
  // menu would start one row below its default and vesamenu cancels the timeout at once
  // (a cursor away from the default entry stops the countdown).
  out.insert(out.end(), {"#boot da disco fisso ", "label 0", "menu label  Boot from ^HD (default)", "MENU DEFAULT",
                         "    kernel /chain.c32", first_hard_disk, "timeout " + std::to_string(build.timeout), "#"});
  out.insert(out.end(), {"label Menu tools", "Menu label Menu ^Tools", "MENU INDENT 1", "    kernel /vesamenu.c32",
                         "    APPEND /VELMO/tools.cfg", "TEXT HELP",
                         "        Test RAM, Test Disk, Test Hardware, Recovery and more...", "ENDTEXT", "#"});
  bool all_saved = update ? UpdateToolsMenu(build) : BuildToolsMenu(build);

  const auto& categories = MenuCategories();
  for (size_t c = 0; c < categories.size(); ++c) {
    if (!on[c]) continue;
    const std::string name = categories[c].name;
    CategoryEntry e = EntryOf(name, update);
    out.insert(out.end(), {std::string("label Menu ") + e.x, "Menu label Menu ^" + name, "MENU INDENT 1",
                           "    kernel /vesamenu.c32", std::string("    APPEND /VELMO/") + e.file});
    menus::AddHelpBlock(out, e.help);
    bool saved = update ? UpdateCategoryMenu(build, name, categories[c].catalogue)
                        : BuildCategoryMenu(build, name, categories[c].catalogue);
    all_saved = all_saved && saved;
  }
  menus::AddRebootBlock(out);
  menus::AddClosingLine(out);
  const std::string name = MainMenuName(iso);
  fs::path file = ResolveRulePath(build.output, name).value_or(build.output / name);
  bool saved = menus::SaveMenu(build, file, out);
  ctx.log.WriteLog("Menu Completed");
  std::error_code ec;
  fs::remove(ctx.cfg() / kVociMenuFile, ec);
  return saved && all_saved;
}

}  // namespace

bool BuildSyslinuxMenu(const MenuBuild& build) {
  AppContext& ctx = *build.ctx;
  ctx.log.WriteLog("Building menu syslinux");
  build.Status(rsbuildingmenu.Text());
  bool saved = WriteMainMenu(build, false);
  build.Status(rsmenubuilt.Text());
  ctx.log.WriteLog("Menu syslinux built");
  return saved;
}

bool UpdateSyslinuxMenu(const MenuBuild& build) {
  AppContext& ctx = *build.ctx;
  ctx.log.WriteLog(rsupdmenustart.english());
  MenuBuild usb = build;
  usb.build_mode = "USB";
  bool saved = WriteMainMenu(usb, true);
  ctx.log.WriteLog("Menu updated");
  return saved;
}

}  // namespace velmo
