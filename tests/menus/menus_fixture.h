/*
 * Sets up, inside a temporary directory, a program folder "prog" with a CFG subfolder and a
 * "stick" folder, an AppContext over a scripted UI, and a MenuBuild whose output and root both
 * point at the stick. Tests fill the catalogue lists with Add, may write the stick's
 * VELMO/software.xml inventory with WriteInventory, run a menu writer, then read the results back
 * with Read and compare them with CrLf-converted expectations. The build holds pointers to the
 * fixture's own lists, so entries added after construction are still seen by the writer.
 */
#pragma once
// A program folder, a stick folder and the catalogue lists for the menu writers, plus
// helpers to write a stick's inventory and to compare menu files whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/context.h"
#include "catalogue/software.h"
#include "menus/menu_build.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace velmo {

// A text with LF line ends as the CR LF text the writers produce.
inline std::string CrLf(const std::string& lf_text) {
  // Each LF gets a CR put before it, so "a\nb\n" becomes "a\r\nb\r\n"; a CR already in front of an
  // LF is not detected and would be doubled, so the input must use bare LF only.
  std::string out;
  for (char c : lf_text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The release date CMakeLists.txt gives this version (VELMO_RELEASE_DATE).
inline std::string ReleaseDateOfTheProject() {
  // VELMO_SOURCE_DIR is joined to the literal at compile time, so the test reads the project file
  // from the source tree, not from the build folder.
  std::ifstream in(VELMO_SOURCE_DIR "/CMakeLists.txt");
  const std::string key = "set(VELMO_RELEASE_DATE ";
  // Only a line that starts exactly with the key and ends with ")" counts, and the first such line
  // wins: "set(VELMO_RELEASE_DATE X)" gives "X", while an indented line or one with a trailing
  // comment is skipped.
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key) && line.ends_with(")")) return line.substr(key.size(), line.size() - key.size() - 1);
  // This text can never equal a real release date, so a header comparison that depends on it fails
  // and shows why.
  return "(no VELMO_RELEASE_DATE in CMakeLists.txt)";
}

// The 27 lines every BIOS menu file starts with, for program version "9.9".
inline std::string ExpectedSyslinuxHeader() {
  // The version "9.9" here must match the program_version the fixture constructor puts into the
  // context.
  return "#File built automatically by VELMO\n"
         "#\n"
         "default /vesamenu.c32\n"
         "prompt 0\n"
         "menu title VELMO 9.9 \n"
         "MENU SEPARATOR\n"
         "menu background /VELMO/VELMO.png\n"
         "MENU RESOLUTION 640 480\n"
         "MENU TABMSG  F1 Help -  VELMO 9.9 (" +
         ReleaseDateOfTheProject() +
         ")\n"
         "menu color title\t* #CCCC66 *\n"
         "menu color border\t* #00000000 #00000000 none\n"
         "menu color sel\t\t* #ffffffff #003366 *\n"
         "menu color hotsel\t1;7;37;40 #ffffffff #003366 *\n"
         "menu color tabmsg\t* #ffffffff #00000000 *\n"
         "menu color help\t\t37;40 #ffdddd00 #00000000 none\n"
         "#menu color scrollbar 30;47      #40000000 #20ffffff\n"
         "MENU WIDTH 65\n"
         "MENU MARGIN 5\n"
         "MENU ROWS 16\n"
         "MENU TABMSGROW 30\n"
         "MENU CMDLINEROW 23\n"
         "MENU ENDROW -1\n"
         "MENU TIMEOUTROW -8\n"
         "MENU HIDDENROW -2\n"
         "MENU HELPMSGROW 26\n"
         "MENU HSHIFT 1\n"
         "MENU VSHIFT 1\n";
}

// One software record of the stick inventory that WriteInventory turns into XML.
struct RecordSpec {
  std::string id;
  std::string name_xml;
  std::string der;
  std::string tipo;  // empty: no tipo element
  // Each rule becomes its own child element named after rule.Name, with rule.Value as its text, so
  // repeated names give repeated elements.
  std::vector<Rule> menu_rules;
};

class MenusTest : public ::testing::Test {
 protected:
  // The folders are created before the context is built, and ctx must exist before build.ctx can
  // take its pointer.
  MenusTest() {
    std::filesystem::create_directories(home() / "CFG");
    std::filesystem::create_directories(stick());
    ctx = std::make_unique<AppContext>(home(), ui);
    ctx->program_version = "9.9";
    build.ctx = ctx.get();
    build.output = stick();
    build.root = stick();
    build.extra_ini = home() / "CFG" / "extra.ini";
    build.main_list = &main_list;
    build.catalogues = {&antivirus, &utility, &linux, &windows, &extra, &derivates};
  }

  std::filesystem::path home() const { return dir.path() / "prog"; }
  std::filesystem::path stick() const { return dir.path() / "stick"; }

  // A missing file reads as "<missing>", so an equality check fails with a readable value instead
  // of stopping the test.
  std::string Read(const std::string& relative) const { return ReadText(stick() / relative).value_or("<missing>"); }

  void WriteInventory(const std::vector<RecordSpec>& records) const {
    pugi::xml_document doc;
    pugi::xml_node isos = doc.append_child("ISOs");
    for (const RecordSpec& r : records) {
      // Every record gets the same nameIso "image.iso" and version "1"; only the fields in
      // RecordSpec vary.
      pugi::xml_node sw = isos.append_child("software");
      sw.append_attribute("ID") = r.id.c_str();
      sw.append_attribute("Der") = r.der.c_str();
      sw.append_child("nameIso").text() = "image.iso";
      sw.append_child("nameXML").text() = r.name_xml.c_str();
      sw.append_child("version").text() = "1";
      if (!r.tipo.empty()) sw.append_child("tipo").text() = r.tipo.c_str();
      for (const Rule& rule : r.menu_rules) sw.append_child(rule.Name.c_str()).text() = rule.Value.c_str();
    }
    std::filesystem::create_directories(stick() / "VELMO");
    // An ASSERT inside a void helper only returns from this helper on failure; the calling test
    // keeps running and then fails on the missing menus.
    ASSERT_TRUE(doc.save_file((stick() / "VELMO" / "software.xml").c_str()));
  }

  void WriteExtraIni(const std::string& text) const { WriteText(home() / "CFG" / "extra.ini", text); }

  // Returns a reference to the element just stored, so callers can change it in place (Derivata,
  // Rules, IsDerivate); with no help text given, it becomes "Help of " plus the name.
  static Software& Add(SoftwareList& list, const std::string& id, const std::string& name, const char* file,
                       const std::string& help = "") {
    Software s;
    s.ID = id;
    s.Name = name;
    s.SourceFile = file;
    s.TextHelp = help.empty() ? "Help of " + name : help;
    list.push_back(s);
    return list.back();
  }

  // dir is declared first, so the temporary directory exists before the constructor body calls
  // home() and stick().
  TempDir dir;
  ScriptedUi ui;
  std::unique_ptr<AppContext> ctx;
  SoftwareList antivirus, utility, linux, windows, extra, derivates, main_list;
  MenuBuild build;
};

}  // namespace velmo
