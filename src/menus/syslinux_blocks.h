#pragma once
// The blocks every syslinux/isolinux menu file of a build is made of (vesamenu.c32).

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {
struct MenuBuild;
}

namespace velmo::menus {

using Lines = std::vector<std::string>;

// What the menus say of the program that wrote them: "VELMO 1.2.0 (2026-12-14)", the
// version and its release date; nothing without a version.
std::string MenuSignature(const std::string& program_version);
// The release date of this program, "YYYY-MM-DD".
std::string ReleaseDate();

// The 27 lines every file starts with; the help line (MENU TABMSG) carries the signature.
void AddHeader(Lines& out, const std::string& program_version);
// Sub-menus: "label -", the title line, "MENU DISABLE".
void AddTitleBlock(Lines& out, const std::string& title_line);
// Back to the main menu: syslinux.cfg (USB) or isolinux.cfg (ISO).
void AddBackBlock(Lines& out, bool iso);
void AddRebootBlock(Lines& out);
void AddHelpBlock(Lines& out, const std::string& text);
// The last line of every file.
void AddClosingLine(Lines& out);

// Writes a finished menu file; on failure status panel 1 gets "File handling error
// occurred. Details: %s/%s" and the result is false.
bool SaveMenu(const MenuBuild& build, const std::filesystem::path& file, const Lines& lines);
// The same report for a file error met elsewhere.
void ReportFileError(const MenuBuild& build, const std::string& kind, const std::string& text);

}  // namespace velmo::menus
