#pragma once
// The "Extra" menu of the main window as core operations over CFG/extra.ini: chained
// isolinux and GRUB4DOS menus, hand-written menu items, personal files and folders.
// The window shows what LoadExtraFiles() returns and calls one operation per command;
// choices and questions go through ctx.ui, so the command line can pass its arguments
// instead of a dialog's answer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "menus/extra_ini.h"

namespace velmo {

struct AppContext;

std::filesystem::path ExtraIniPath(const AppContext& ctx);

// Bytes the personal files and folders of `extra_ini` need: the listed files that exist
// and every file under the listed folders that exist. 0 without the file.
std::int64_t PersonalFilesSize(const std::filesystem::path& extra_ini);

// One generated sub-item of the Extra menu.
struct ExtraMenuEntry {
  std::string caption;
  std::string hint;  // "Click to remove folder %s" ...
};

// What the Extra menu shows besides its fixed commands.
struct ExtraMenuState {
  bool reset_menu_enabled = false;      // "Reset Extra menu"
  bool reset_files_enabled = false;     // "Reset personal files/folders"
  std::vector<ExtraMenuEntry> folders;  // under "Personal folders"
  std::vector<ExtraMenuEntry> items;    // under "Item extra menu"
  std::vector<ExtraMenuEntry> files;    // under "Personal files"
};
ExtraMenuState LoadExtraFiles(const AppContext& ctx);

enum class ChainedMenu { kIsolinux, kGrub4dos };

// "Load menu isolinux (.cfg)" / "Load menu GRUB4DOS (.lst)": `chosen` is the file, or
// nothing to ask for it with a file dialog. A file is stored in place of the old one;
// then the person is asked whether to add a personal folder. False when nothing was
// chosen or the file could not be written.
bool LoadChainedMenu(AppContext& ctx, ChainedMenu kind, std::optional<std::string> chosen = {});
// "Reset Extra menu".
bool ResetChainedMenus(AppContext& ctx);

// "Add personal folder" / "Add personal file": `chosen`, or a dialog. True when the path
// was added; a path already listed changes nothing.
bool AddPersonalFolder(AppContext& ctx, std::optional<std::string> chosen = {});
bool AddPersonalFile(AppContext& ctx, std::optional<std::string> chosen = {});
// The per-entry "remove" commands: ask "Do you want to delete %s?" and remove on Yes.
bool RemovePersonalFolder(AppContext& ctx, const std::string& folder);
bool RemovePersonalFile(AppContext& ctx, const std::string& file);
bool RemoveExtraItem(AppContext& ctx, const std::string& name);
// "Reset personal files/folders".
bool ResetPersonalFiles(AppContext& ctx);

// The dialog ExtraItemDialog without its window.
struct ExtraItemForm {
  static constexpr const char* kCaption = "Useful tools to be used combined with VELMO";
  static constexpr const char* kInitialKernel = "/boot/grub.exe";
  static constexpr const char* kInitialAppend = "APPEND --config-file=\"";
  static constexpr const char* kAppendNote = "Separate lines with \";\"";

  std::string name;
  std::string kernel = kInitialKernel;
  std::string append = kInitialAppend;
  // The three red error labels; empty while hidden.
  std::string name_error, kernel_error, append_error;

  // "Save": tests all three fields; when none is empty, writes the item into the
  // first free number and returns true (the dialog closes).
  bool Save(const ExtraIni& ini);
  void EditNameChange() { name_error.clear(); }
  void EditKernelChange() { kernel_error.clear(); }
  void EditAppendChange() { append_error.clear(); }
};

}  // namespace velmo
