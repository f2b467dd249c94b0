#pragma once
// What the menu writers are given by the build (or by "Update menu"): the context, the
// kind of build, where to write, the entries installed and the catalogue lists to look
// entries up in. The writers keep nothing between calls and reach no thread state.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "catalogue/software.h"

namespace velmo {

struct AppContext;
class Settings;

// The catalogue lists of the main window the writers look entries up in.
struct MenuCatalogues {
  const SoftwareList* antivirus = nullptr;
  const SoftwareList* utility = nullptr;
  const SoftwareList* linux = nullptr;
  const SoftwareList* windows = nullptr;
  const SoftwareList* extra = nullptr;
  const SoftwareList* derivates = nullptr;  // the derivation templates (QIX_DER.xml)

  // The list of a catalogue file ("QIX_AVR.xml" ...), or nullptr.
  const SoftwareList* ForFile(std::string_view catalogue_file) const;
  // The derivation template named `derivata`, or nullptr.
  const Software* Template(std::string_view derivata) const;
};

struct MenuBuild {
  AppContext* ctx = nullptr;
  std::string build_mode = "USB";  // BuildMode: "USB" or "ISO"
  // O: the target root when the build writes directly, else the temporary folder.
  std::filesystem::path output;
  // The target's root (USB builds and "Update menu"): the inventory VELMO/software.xml
  // lives there, and UEFI menu files already on the stick are looked for there.
  std::filesystem::path root;
  // For a target whose root folder holds only the inventory (a stick image): whether a
  // file (relative, "/" separators) is on the target itself.
  std::function<bool(const std::string&)> on_target;
  // MainList of the build thread (ISO builds take their entries from it).
  const SoftwareList* main_list = nullptr;
  MenuCatalogues catalogues;
  // CFG/extra.ini.
  std::filesystem::path extra_ini;
  // The boot timeout in tenths of a second; MenuTimeout() gives it from the settings.
  long long timeout = 400;

  // The build thread's notifications for the status label and a status-bar panel;
  // when empty, ctx->ui is told directly.
  std::function<void(const std::string&)> on_status;
  std::function<void(int panel, const std::string&)> on_panel;

  bool IsUsb() const { return build_mode != "ISO"; }
  void Status(const std::string& text) const;
  void Panel(int panel, const std::string& text) const;
};

// The boot menu's timeout in tenths of a second (syslinux's unit): 0 (no timeout) unless
// USB/TimeoutUseUSB (ISO/TimeoutUseISO) is on, else USB/TimeoutUSB (ISO/TimeoutISO), a
// number of seconds as "Set boot timeout" asks for it, times ten; defaults true and 400.
long long MenuTimeout(const Settings& settings, std::string_view build_mode);

// The five menu categories in menu order, with their catalogue files.
struct MenuCategory {
  const char* name;       // "Antivirus"
  const char* catalogue;  // "QIX_AVR.xml"
};
const std::array<MenuCategory, 5>& MenuCategories();
// "Antivirus" for "QIX_AVR.xml" ... (ignoring case); "" for any other file.
std::string CategoryOfCatalogue(std::string_view catalogue_file);
// The category name spelt as in MenuCategories() when `text` is one ignoring case, else
// `text` unchanged.
std::string CanonicalCategory(std::string_view text);

}  // namespace velmo
