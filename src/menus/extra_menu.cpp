/*
 * Carries out the Extra menu commands against CFG/extra.ini. Each operation opens an ExtraIni at
 * ExtraIniPath, reads the current list or value, changes it and writes it back, so nothing is
 * cached between commands. When no path is passed, the file or folder is asked for through ctx.ui,
 * and remove commands first ask for confirmation. LoadExtraFiles turns the stored lists and items
 * into captions and hints for the window, and PersonalFilesSize adds up the bytes the personal
 * files and folders take.
 */
#include "menus/extra_menu.h"

#include <algorithm>

#include "app/context.h"
#include "menus/menu_strings.h"
#include "menus/menu_text.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

std::string Hint(const AppContext& ctx, const ResourceString& rs, const std::string& fallback,
                 const std::string& name) {
  return FormatRs(rs, "%s", {name}, fallback + name, &ctx.log);
}

std::string ParentOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// The dialog starts in the folder of the last listed path, or in the program folder when the list
// is empty. A cancelled or empty choice, or a path already listed (exact string match), returns
// false without writing.
bool AddToList(AppContext& ctx, const char* key, bool folder, std::optional<std::string> chosen) {
  ExtraIni ini(ExtraIniPath(ctx));
  std::vector<std::string> list = ini.List(key);
  if (!chosen) {
    const std::string start = list.empty() ? ctx.program_folder.string() : ParentOf(list.back());
    if (folder) {
      chosen = ctx.ui->ChooseFolder(FormatRs(rschoosefolder, "%s", {"Extra"}, "Choose Extra folder", &ctx.log), start);
    } else {
      chosen = ctx.ui->ChooseFile(FormatRs(rschoosefile, "%s", {"Extra"}, "Choose Extra file", &ctx.log), start, "");
    }
  }
  if (!chosen || chosen->empty()) return false;
  if (std::find(list.begin(), list.end(), *chosen) != list.end()) return false;
  list.push_back(*chosen);
  return ini.SetList(key, list);
}

// The Yes/No box of the per-entry remove commands.
bool ConfirmRemove(AppContext& ctx, const std::string& caption) {
  return ctx.ui->Question(FormatRs(rsremoveex, "%s", {caption}, "Remove " + caption, &ctx.log),
                          FormatRs(rsremoveexa, "%s", {caption}, "Do you want to delete " + caption + "?", &ctx.log));
}

// The question comes first, so declining leaves the file untouched; a path no longer in the list
// returns false.
bool RemoveFromList(AppContext& ctx, const char* key, const std::string& path) {
  if (!ConfirmRemove(ctx, path)) return false;
  ExtraIni ini(ExtraIniPath(ctx));
  std::vector<std::string> list = ini.List(key);
  auto at = std::find(list.begin(), list.end(), path);
  if (at == list.end()) return false;
  list.erase(at);
  return ini.SetList(key, list);
}

// Permission-denied folders are skipped. Any other iteration error ends the walk with the total so
// far, and a file whose size cannot be read adds nothing.
std::int64_t SizeOfFolder(const fs::path& folder) {
  std::int64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    if (it->is_regular_file(size_ec)) {
      auto size = it->file_size(size_ec);
      if (!size_ec) total += static_cast<std::int64_t>(size);
    }
  }
  return total;
}

}  // namespace

fs::path ExtraIniPath(const AppContext& ctx) { return ctx.cfg() / kExtraIniFile; }

// Listed files and folders that no longer exist are skipped and add nothing, so the call itself
// never fails.
std::int64_t PersonalFilesSize(const fs::path& extra_ini) {
  ExtraIni ini(extra_ini);
  if (!ini.Exists()) return 0;
  std::int64_t total = 0;
  std::error_code ec;
  for (const std::string& file : ini.List(kPersonalFilesKey)) {
    if (!fs::is_regular_file(file, ec)) continue;
    auto size = fs::file_size(file, ec);
    if (!ec) total += static_cast<std::int64_t>(size);
  }
  for (const std::string& folder : ini.List(kPersonalFoldersKey))
    if (fs::is_directory(folder, ec)) total += SizeOfFolder(folder);
  return total;
}

ExtraMenuState LoadExtraFiles(const AppContext& ctx) {
  ExtraMenuState state;
  ExtraIni ini(ExtraIniPath(ctx));
  if (!ini.Exists()) return state;
  // Either key enables the reset command when present, even with an empty value.
  state.reset_menu_enabled = ini.Value(kMenuIsolinuxKey) || ini.Value(kMenuGrub4dosKey);
  // Resetting files is enabled by any listed folder or file; hand-written items do not count
  // towards it.
  for (const std::string& folder : ini.List(kPersonalFoldersKey)) {
    state.folders.push_back({folder, Hint(ctx, rsremovefolderhint, "Click to remove folder ", folder)});
    state.reset_files_enabled = true;
  }
  for (const ExtraItem& item : ini.Items())
    state.items.push_back({item.name, Hint(ctx, rsremoveitemmenuhint, "Click to remove item ", item.name)});
  for (const std::string& file : ini.List(kPersonalFilesKey)) {
    state.files.push_back({file, Hint(ctx, rsremovefilehint, "Click to remove file ", file)});
    state.reset_files_enabled = true;
  }
  return state;
}

bool LoadChainedMenu(AppContext& ctx, ChainedMenu kind, std::optional<std::string> chosen) {
  const bool isolinux = kind == ChainedMenu::kIsolinux;
  const char* key = isolinux ? kMenuIsolinuxKey : kMenuGrub4dosKey;
  ExtraIni ini(ExtraIniPath(ctx));
  std::optional<std::string> stored = ini.Value(key);
  if (!chosen) {
    // The dialog opens in the folder of the stored file, or in the program folder when none is
    // stored.
    std::string start = stored && !stored->empty() ? ParentOf(*stored) : ctx.program_folder.string();
    chosen = isolinux ? ctx.ui->ChooseFile(rsloadmenuisolinux.Text(), start, "Configuration File|*.cfg")
                      : ctx.ui->ChooseFile(rsloadmenugrub4dos.Text(), start, "\tNow Contact List Template|*.lst");
  }
  if (!chosen || chosen->empty()) return false;
  // Choosing the same file again skips the write. The question about a personal folder is still
  // asked, and the result is true whatever the answer.
  if (!stored || *stored != *chosen) {
    if (!ini.SetValue(key, *chosen)) return false;
  }
  if (ctx.ui->Question(rsaddfolder.Text(), rsaddfolder2.Text())) AddPersonalFolder(ctx);
  return true;
}

bool ResetChainedMenus(AppContext& ctx) {
  ExtraIni ini(ExtraIniPath(ctx));
  // The && stops at the first failed delete, so the GRUB4DOS key is kept when the isolinux one
  // could not be removed. The status line is shown either way.
  bool done = ini.DeleteKey(kMenuIsolinuxKey) && ini.DeleteKey(kMenuGrub4dosKey);
  ctx.ui->SetStatus(kPanelActivity, rsresetmenu.Text());
  return done;
}

bool AddPersonalFolder(AppContext& ctx, std::optional<std::string> chosen) {
  return AddToList(ctx, kPersonalFoldersKey, true, std::move(chosen));
}

bool AddPersonalFile(AppContext& ctx, std::optional<std::string> chosen) {
  return AddToList(ctx, kPersonalFilesKey, false, std::move(chosen));
}

bool RemovePersonalFolder(AppContext& ctx, const std::string& folder) {
  return RemoveFromList(ctx, kPersonalFoldersKey, folder);
}

bool RemovePersonalFile(AppContext& ctx, const std::string& file) {
  return RemoveFromList(ctx, kPersonalFilesKey, file);
}

bool RemoveExtraItem(AppContext& ctx, const std::string& name) {
  if (!ConfirmRemove(ctx, name)) return false;
  return ExtraIni(ExtraIniPath(ctx)).RemoveItem(name);
}

bool ResetPersonalFiles(AppContext& ctx) {
  ExtraIni ini(ExtraIniPath(ctx));
  // As in ResetChainedMenus, a failed delete of the files key leaves the folders key in place, and
  // the status line still shows.
  bool done = ini.DeleteKey(kPersonalFilesKey) && ini.DeleteKey(kPersonalFoldersKey);
  ctx.ui->SetStatus(kPanelActivity, rsresetfiles.Text());
  return done;
}

bool ExtraItemForm::Save(const ExtraIni& ini) {
  // Every empty field gets its error text in the same pass, so all three labels show together.
  // Only when all fields are filled is the item appended, and a write failure also returns false.
  // Because kernel and append start filled, a fresh form fails on the name alone.
  name_error = name.empty() ? rsinsertname.Text() : "";
  kernel_error = kernel.empty() ? rsinsertkernel.Text() : "";
  append_error = append.empty() ? rsinsertappend.Text() : "";
  if (!name_error.empty() || !kernel_error.empty() || !append_error.empty()) return false;
  return ini.AddItem({name, kernel, append}).has_value();
}

}  // namespace velmo
