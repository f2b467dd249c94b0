#pragma once
// The tools catalogue CFG/QIX_TLS.xml and the tools menu VELMO/tools.cfg.

#include <string>
#include <vector>

#include "menus/menu_build.h"

namespace velmo {

struct ToolEntry {
  std::string name;
  std::vector<std::string> usb_lines;  // PathMenuUSB values: kernel line | append text
  std::vector<std::string> iso_lines;  // PathMenuISO values
  std::string help;                    // TextHelp (the last one given)
};

// The tools in document order; empty when the file is missing or cannot be read. Each
// tool element (second level) is named by its first attribute; the children of its first
// child element carry the menu lines and the help text, each enciphered with the
// catalogue key and named by their first attribute.
std::vector<ToolEntry> ReadToolsCatalogue(AppContext& ctx);

// Writes O + "VELMO/tools.cfg" from the tools given (menu lines of the build's kind).
bool BuildToolsMenu(const MenuBuild& build, const std::vector<ToolEntry>& tools);
// The same with the tools read from QIX_TLS.xml.
bool BuildToolsMenu(const MenuBuild& build);
// "Update menu": the USB tools menu.
bool UpdateToolsMenu(const MenuBuild& build);

}  // namespace velmo
