// The UEFI category menus boot/grub/<category>.cfg and the generated sub-menus.

#include "app/context.h"
#include "menus/efi_menu.h"
#include "menus/menu_strings.h"
#include "menus/menu_text.h"
#include "menus/syslinux_blocks.h"

namespace velmo {

namespace fs = std::filesystem;
using menus::ContainsNoCase;
using menus::GrubQuoted;
using menus::Lines;
using menus::ReplaceAll;
using menus::ReplaceAllNoCase;

namespace {

// Adds a GRUB entry that loads the given menu file, used at the top and bottom of each menu.
void AddBackEntry(Lines& out, const std::string& target) {
  out.insert(out.end(), {"menuentry \"<== back\" {", "\t\tconfigfile " + target, "}"});
}

// Only these two rule names add anything to the UEFI menus.
bool IsEfiRule(const Rule& r) { return r.Name == "PathMenuEFI" || r.Name == "CreaMenuGRUB2"; }

// Writes a menu file named by a rule; a name that would leave the output folder is
// refused as a file error.
bool SaveUnder(const MenuBuild& build, const std::string& text, const Lines& lines) {
  // ResolveRulePath gives no path for a name outside the output folder.
  std::optional<fs::path> file = ResolveRulePath(build.output, text);
  if (file) return menus::SaveMenu(build, *file, lines);
  menus::ReportFileError(build, "EInOutError", "path outside the target: " + text);
  return false;
}

// A missing theme would leave GRUB printing an error above the menu: set it only when
// the stick carries it.
void AddTheme(Lines& out, const std::string& theme) {
  const std::string file = "/boot/grub/theme/" + theme + ".txt";
  out.insert(out.end(), {"if [ -f " + file + " ]; then", "set theme=" + file, "export theme", "fi"});
}

bool WriteCategory(const MenuBuild& build, const std::string& category_file, const SoftwareList& entries, bool update) {
  // "boot\grub\linux.cfg" gives the theme "linux", case-insensitively.
  std::string theme = ReplaceAllNoCase(ReplaceAllNoCase(category_file, "boot\\grub\\", ""), ".cfg", "");
  if (!update && CheckFormat(rsbuildingefispecmenu.Text(), "%s"))
    build.Status(FormatText(rsbuildingefispecmenu.Text(), {theme}));
  // In an ISO build (not an update), a derivate first takes its template's EFI rules, and E
  // becomes its extraction folder; otherwise E stays empty.
  const bool iso = !build.IsUsb();
  Lines out;
  AddTheme(out, theme);
  AddBackEntry(out, "/boot/grub/grub.cfg");
  bool all_saved = true;
  for (const Software& s : entries) {
    std::vector<Rule> rules;
    std::string E;
    if (!update && iso && s.IsDerivate) {
      if (const Software* base = build.catalogues.Template(s.Derivata))
        for (const Rule& r : base->Rules)
          if (IsEfiRule(r)) rules.push_back(r);
      E = s.DirEstrazione;
    }
    for (const Rule& r : s.Rules)
      if (IsEfiRule(r)) rules.push_back(r);
    const std::string name = GrubQuoted(s.Name);
    bool sub_menu_done = false;
    for (const Rule& r : rules) {
      std::vector<std::string> f = menus::SplitList(r.Value, '|');
      if (f.empty()) continue;
      // A PathMenuEFI rule with a single field links a configuration file. One with more fields is
      // a whole entry: a title followed by its commands. Any other rule here is CreaMenuGRUB2.
      if (r.Name == "PathMenuEFI" && f.size() == 1) {
        if (update) {
          out.insert(out.end(), {"menuentry \"  " + name + "\" {", "    configfile " + f[0], "}", "#"});
          continue;
        }
        const std::string P = ReplaceAllNoCase(f[0], "DirEstrazione", E);
        // A link is written only if its file is found in the output folder, the root, or on the
        // target through on_target; an update skips this check.
        const bool here = menus::FileExistsUnder(build.output, P) ||
                          (!build.root.empty() && menus::FileExistsUnder(build.root, P)) ||
                          (build.on_target && build.on_target(P));
        if (!here) continue;
        // The image's own configuration named after the entry is for UEFI GRUB only.
        const bool guard = ContainsNoCase(P, s.ID + ".cfg");
        if (guard) out.push_back("if [ \"$grub_platform\" = \"efi\" ] ; then");
        out.insert(out.end(), {"  menuentry \"  " + name + "\" {", "    configfile " + P, "  }"});
        if (guard) out.push_back("fi");
        out.push_back("#");
      } else if (r.Name == "PathMenuEFI") {
        const std::string title = update ? f[0] : ReplaceAllNoCase(f[0], "name_software", s.Name);
        out.push_back("menuentry \"  " + GrubQuoted(title) + "\" {");
        for (size_t i = 1; i < f.size(); ++i)
          out.push_back("    " + (update ? f[i] : ReplaceAllNoCase(f[i], "DirEstrazione", E)));
        out.insert(out.end(), {"}", "#"});
      } else if (!sub_menu_done) {
        sub_menu_done = true;
        out.insert(out.end(),
                   {"menuentry \"  " + name + "\" {", "    configfile /" + ReplaceAll(f[0], "\\", "/"), "}", "#"});
        bool saved = update ? UpdateEfiSubMenu(build, f[0], category_file, s.Name, rules)
                            : BuildEfiSubMenu(build, f[0], category_file, E, s.Name, rules);
        // saved is computed before the &&, so every sub-menu is still written after a failure.
        all_saved = all_saved && saved;
      }
    }
  }
  AddBackEntry(out, "/boot/grub/grub.cfg");
  // The category file is written even when a sub-menu failed; the failure then shows only in the
  // result.
  return SaveUnder(build, category_file, out) && all_saved;
}

bool WriteSubMenu(const MenuBuild& build, const std::string& sub_menu, const std::string& category_file,
                  const std::string* extraction, const std::string& entry_name, const std::vector<Rule>& rules) {
  // "boot\grub\linux.cfg" gives the back target "/boot/grub/linux.cfg".
  const std::string back = "/" + ReplaceAll(category_file, "\\", "/");
  Lines out;
  AddBackEntry(out, back);
  for (const Rule& r : rules) {
    if (r.Name != "CreaMenuGRUB2") continue;
    std::vector<std::string> f = menus::SplitList(r.Value, '|');
    if (f.size() < 2) continue;
    // Field 0 is the sub-menu's own path, so titles start at field 1. With no extraction (an
    // update), titles and commands are copied without substitution.
    const std::string title = extraction ? ReplaceAllNoCase(f[1], "name_software", entry_name) : f[1];
    out.push_back("menuentry \"  " + GrubQuoted(title) + "\" {");
    for (size_t i = 2; i < f.size(); ++i)
      out.push_back("    " + (extraction ? ReplaceAllNoCase(f[i], "DirEstrazione", *extraction) : f[i]));
    out.insert(out.end(), {"}", "#"});
  }
  AddBackEntry(out, back);
  return SaveUnder(build, sub_menu, out);
}

}  // namespace

bool BuildEfiCategoryMenu(const MenuBuild& build, const std::string& category_file, const SoftwareList& entries) {
  return WriteCategory(build, category_file, entries, false);
}

bool UpdateEfiCategoryMenu(const MenuBuild& build, const std::string& category_file, const SoftwareList& entries) {
  return WriteCategory(build, category_file, entries, true);
}

bool BuildEfiSubMenu(const MenuBuild& build, const std::string& sub_menu, const std::string& category_file,
                     const std::string& extraction, const std::string& entry_name, const std::vector<Rule>& rules) {
  return WriteSubMenu(build, sub_menu, category_file, &extraction, entry_name, rules);
}

bool UpdateEfiSubMenu(const MenuBuild& build, const std::string& sub_menu, const std::string& category_file,
                      const std::string& entry_name, const std::vector<Rule>& rules) {
  return WriteSubMenu(build, sub_menu, category_file, nullptr, entry_name, rules);
}

}  // namespace velmo
