/*
 * Holds the look-ups and notifications the menu writers share. They map a catalogue file or
 * template name to its list, send status text to callbacks or to the UI, and read the boot timeout
 * from the settings. Category names and catalogue files are matched without regard to case, while
 * template names must match exactly.
 */
#include "menus/menu_build.h"

#include <algorithm>

#include "app/context.h"
#include "app/settings.h"
#include "catalogue/catalogue_files.h"
#include "menus/menu_text.h"

namespace velmo {

// The pointer is returned as stored, so a list that was never set also gives nullptr.
const SoftwareList* MenuCatalogues::ForFile(std::string_view catalogue_file) const {
  using menus::EqualsNoCase;
  if (EqualsNoCase(catalogue_file, kAntivirusCatalogue)) return antivirus;
  if (EqualsNoCase(catalogue_file, kUtilityCatalogue)) return utility;
  if (EqualsNoCase(catalogue_file, kLinuxCatalogue)) return linux;
  if (EqualsNoCase(catalogue_file, kWindowsCatalogue)) return windows;
  if (EqualsNoCase(catalogue_file, kExtraCatalogue)) return extra;
  return nullptr;
}

const Software* MenuCatalogues::Template(std::string_view derivata) const {
  // When several templates share a name, the first one wins.
  if (!derivates) return nullptr;
  for (const Software& d : *derivates)
    if (d.Name == derivata) return &d;
  return nullptr;
}

void MenuBuild::Status(const std::string& text) const {
  // A set callback replaces the UI call entirely; without one, ctx and its ui must be set.
  if (on_status)
    on_status(text);
  else
    ctx->ui->SetStatusLabel(text);
}

void MenuBuild::Panel(int panel, const std::string& text) const {
  if (on_panel)
    on_panel(panel, text);
  else
    ctx->ui->SetStatus(panel, text);
}

long long MenuTimeout(const Settings& settings, std::string_view build_mode) {
  const bool iso = build_mode == "ISO";
  if (!settings.ReadBool(iso ? "ISO" : "USB", iso ? "TimeoutUseISO" : "TimeoutUseUSB", true)) return 0;
  // The setting is in seconds, as its dialog says; syslinux counts tenths.
  const long long seconds = settings.ReadInt(iso ? "ISO" : "USB", iso ? "TimeoutISO" : "TimeoutUSB", 400);
  // A negative setting counts as zero. 40 seconds gives 400 tenths, and the default of 400 seconds
  // gives 4000.
  return std::max(seconds, 0LL) * 10;
}

const std::array<MenuCategory, 5>& MenuCategories() {
  // This is a function-local static, built once on the first call, so the returned reference stays
  // valid for the whole run.
  static const std::array<MenuCategory, 5> categories{{
      {"Antivirus", kAntivirusCatalogue},
      {"Utility", kUtilityCatalogue},
      {"Linux", kLinuxCatalogue},
      {"Windows", kWindowsCatalogue},
      {"Extra", kExtraCatalogue},
  }};
  return categories;
}

std::string CategoryOfCatalogue(std::string_view catalogue_file) {
  for (const auto& c : MenuCategories())
    if (menus::EqualsNoCase(catalogue_file, c.catalogue)) return c.name;
  return {};
}

std::string CanonicalCategory(std::string_view text) {
  for (const auto& c : MenuCategories())
    if (menus::EqualsNoCase(text, c.name)) return c.name;
  return std::string(text);
}

}  // namespace velmo
