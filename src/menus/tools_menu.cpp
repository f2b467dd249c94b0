/*
 * Builds VELMO/tools.cfg from the tools catalogue in the CFG folder. ReadToolsCatalogue reads each
 * tool's PathMenuUSB, PathMenuISO and TextHelp values and deciphers them with a Cipher built from
 * ctx.catalogue_key. BuildToolsMenu writes one entry per menu line of the build's mode between the
 * common header, back, reboot and closing blocks. A missing or unreadable catalogue gives no
 * tools, and the file is still written with its fixed blocks. UpdateToolsMenu runs the same build
 * on a copy forced to USB mode.
 */
#include "menus/tools_menu.h"

#include <pugixml.hpp>

#include "app/context.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/cipher.h"
#include "catalogue/enciphered_file.h"
#include "menus/menu_text.h"
#include "menus/syslinux_blocks.h"

namespace velmo {

namespace fs = std::filesystem;
using menus::Lines;

namespace {

// Uses the first attribute's value when the element has one, else the element's name, so either
// form is recognised.
std::string KindOf(const pugi::xml_node& node) {
  pugi::xml_attribute first = node.first_attribute();
  return first ? first.value() : node.name();
}

void AddTool(Lines& out, const ToolEntry& tool, const std::string& line) {
  std::vector<std::string> fields = menus::SplitList(line, '|');
  out.push_back("#boot di " + tool.name);
  out.push_back("LABEL " + tool.name);
  // The one tool with a hot key.
  out.push_back((tool.name == "TestDisk/PhotoRec/LiloPwd" ? "MENU LABEL ^" : "MENU LABEL ") + tool.name);
  out.push_back("MENU INDENT 1");
  out.push_back("    " + (fields.empty() ? std::string() : fields[0]));
  if (fields.size() > 1) {
    // "@crlf" separates the lines of the append text.
    std::string rest = fields[1];
    bool first = true;
    // Splits at each "@crlf" and skips its five characters: "a@crlfb" gives "    APPEND a" then "
    // b". A trailing "@crlf" gives a last line of four spaces.
    for (size_t start = 0;;) {
      size_t at = rest.find("@crlf", start);
      std::string piece = rest.substr(start, at == std::string::npos ? std::string::npos : at - start);
      out.push_back((first ? "    APPEND " : "    ") + piece);
      first = false;
      if (at == std::string::npos) break;
      start = at + 5;
    }
  }
  menus::AddHelpBlock(out, tool.help);
}

}  // namespace

std::vector<ToolEntry> ReadToolsCatalogue(AppContext& ctx) {
  std::vector<ToolEntry> tools;
  fs::path file = ctx.cfg() / kToolsCatalogue;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return tools;
  pugi::xml_document doc;
  if (!ReadCatalogueDocument(ctx, file, doc)) return tools;
  const Cipher cipher(ctx.catalogue_key);
  for (pugi::xml_node node : doc.document_element().children()) {
    if (node.type() != pugi::node_element) continue;
    ToolEntry tool;
    tool.name = node.first_attribute().value();
    // A tool's values sit in its first element child; when there is none, values is null, its
    // children are empty and the tool has no lines or help.
    pugi::xml_node values = node.first_child();
    while (values && values.type() != pugi::node_element) values = values.next_sibling();
    for (pugi::xml_node value : values.children()) {
      if (value.type() != pugi::node_element) continue;
      std::string kind = KindOf(value);
      if (kind == "PathMenuUSB")
        tool.usb_lines.push_back(cipher.Decipher(value.child_value()));
      else if (kind == "PathMenuISO")
        tool.iso_lines.push_back(cipher.Decipher(value.child_value()));
      else if (kind == "TextHelp")
        tool.help = cipher.Decipher(value.child_value());
    }
    tools.push_back(std::move(tool));
  }
  return tools;
}

bool BuildToolsMenu(const MenuBuild& build, const std::vector<ToolEntry>& tools) {
  AppContext& ctx = *build.ctx;
  const bool iso = !build.IsUsb();
  Lines out;
  menus::AddHeader(out, ctx.program_version);
  menus::AddTitleBlock(out, "MENU LABEL Tools:");
  menus::AddBackBlock(out, iso);
  out.push_back("#");
  for (const ToolEntry& tool : tools)
    for (const std::string& line : iso ? tool.iso_lines : tool.usb_lines) AddTool(out, tool, line);
  menus::AddBackBlock(out, iso);
  menus::AddRebootBlock(out);
  menus::AddClosingLine(out);
  fs::path file = ResolveRulePath(build.output, "VELMO/tools.cfg").value_or(build.output / "VELMO" / "tools.cfg");
  return menus::SaveMenu(build, file, out);
}

// Reads the catalogue on every call, so each build sees the file as it is then.
bool BuildToolsMenu(const MenuBuild& build) { return BuildToolsMenu(build, ReadToolsCatalogue(*build.ctx)); }

bool UpdateToolsMenu(const MenuBuild& build) {
  MenuBuild usb = build;
  usb.build_mode = "USB";
  return BuildToolsMenu(usb);
}

}  // namespace velmo
