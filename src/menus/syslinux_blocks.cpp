/*
 * Builds the shared pieces of every syslinux/isolinux menu file by appending lines: the header
 * with its colours and layout, a disabled title row, the back and reboot entries, help text and
 * the closing line. Each Add function only appends to the caller's Lines, so a writer calls
 * AddHeader first and AddClosingLine last, with its entries in between. SaveMenu writes the
 * finished lines through WriteMenuFile. On failure it hands the error text to ReportFileError,
 * which shows it on the activity panel and logs it.
 */
#include "menus/syslinux_blocks.h"

#include "app/context.h"
#include "menus/menu_build.h"
#include "menus/menu_strings.h"
#include "menus/menu_text.h"

namespace velmo::menus {

// The build gives the release date (CMakeLists.txt's VELMO_RELEASE_DATE) to this file.
#ifndef VELMO_RELEASE_DATE
#error "VELMO_RELEASE_DATE is not defined"
#endif

// VELMO_RELEASE_DATE comes from the build; the #error above stops compilation rather than let this
// compile without a date.
std::string ReleaseDate() { return VELMO_RELEASE_DATE; }

std::string MenuSignature(const std::string& program_version) {
  // An empty version gives an empty signature, which AddHeader uses to drop the suffix from the
  // help line; version "1.2.0" gives the title, " 1.2.0 (", the release date and ")".
  if (program_version.empty()) return {};
  return std::string(kProgramTitle) + " " + program_version + " (" + ReleaseDate() + ")";
}

void AddHeader(Lines& out, const std::string& program_version) {
  const std::string title = kProgramTitle;
  const std::string signature = MenuSignature(program_version);
  // With a signature the help line ends in " -  " and the signature; without one it is the bare
  // help text, so no dangling dash appears.
  const std::string help = signature.empty() ? "MENU TABMSG  F1 Help" : "MENU TABMSG  F1 Help -  " + signature;
  out.insert(out.end(), {
                            "#File built automatically by " + title,
                            "#",
                            "default /vesamenu.c32",
                            "prompt 0",
                            "menu title " + title + " " + program_version + " ",
                            "MENU SEPARATOR",
                            "menu background /VELMO/VELMO.png",
                            "MENU RESOLUTION 640 480",
                            help,
                            "menu color title\t* #CCCC66 *",
                            "menu color border\t* #00000000 #00000000 none",
                            "menu color sel\t\t* #ffffffff #003366 *",
                            "menu color hotsel\t1;7;37;40 #ffffffff #003366 *",
                            "menu color tabmsg\t* #ffffffff #00000000 *",
                            "menu color help\t\t37;40 #ffdddd00 #00000000 none",
                            "#menu color scrollbar 30;47      #40000000 #20ffffff",
                            "MENU WIDTH 65",
                            "MENU MARGIN 5",
                            "MENU ROWS 16",
                            "MENU TABMSGROW 30",
                            "MENU CMDLINEROW 23",
                            "MENU ENDROW -1",
                            "MENU TIMEOUTROW -8",
                            "MENU HIDDENROW -2",
                            "MENU HELPMSGROW 26",
                            "MENU HSHIFT 1",
                            "MENU VSHIFT 1",
                        });
}

void AddTitleBlock(Lines& out, const std::string& title_line) {
  // "label -" with "MENU DISABLE" makes a row the cursor cannot select, so the title line reads as
  // a heading.
  out.insert(out.end(), {"label -", title_line, "MENU DISABLE"});
}

// The back entry reloads the main menu through vesamenu.c32; iso picks the main file name that the
// medium carries.
void AddBackBlock(Lines& out, bool iso) {
  out.insert(out.end(), {"#boot torna indietro", "label <==Back", "kernel /vesamenu.c32",
                         iso ? "APPEND /isolinux.cfg" : "APPEND /syslinux.cfg"});
}

void AddRebootBlock(Lines& out) {
  out.insert(out.end(), {"#reboot", "label Reboot", "menu label ^Reboot", "      KERNEL /reboot.c32", "#"});
}

void AddHelpBlock(Lines& out, const std::string& text) {
  out.insert(out.end(), {"TEXT HELP", "        " + text, "ENDTEXT", "#"});
}

// Built in place: GCC 12 warns, wrongly, of an overread when LTO inlines the move of a
// temporary string (-Wstringop-overread, reading past the short-string buffer).
void AddClosingLine(Lines& out) { out.emplace_back("F1 VELMO/help.msg"); }

// The panel gets the text formatted from rsfileerror, with the English text as its fallback; the
// log always gets the English text.
void ReportFileError(const MenuBuild& build, const std::string& kind, const std::string& text) {
  AppContext& ctx = *build.ctx;
  std::string shown = FormatRs(rsfileerror, "%s %s", {kind, text},
                               "File handling error occurred. Details: " + kind + "/" + text, &ctx.log);
  build.Panel(kPanelActivity, shown);
  ctx.log.WriteLog("File handling error occurred. Details: " + kind + "/" + text);
}

// On success nothing is shown; on failure the kind "EInOutError" and the writer's message are
// reported and false returned, so the caller decides whether to go on.
bool SaveMenu(const MenuBuild& build, const std::filesystem::path& file, const Lines& lines) {
  std::string error;
  if (WriteMenuFile(file, lines, &error)) return true;
  ReportFileError(build, "EInOutError", error);
  return false;
}

}  // namespace velmo::menus
