/*
 * Lets the person pick the ISO and temporary folders through the UI port, and mirrors each choice
 * into the context and the settings file. A cancelled, empty or unchanged choice returns false and
 * changes nothing; the two commands differ only in what follows when CheckPath refuses the folder.
 */
#include <filesystem>

#include "app/check_path.h"
#include "app/config.h"
#include "app/context.h"
#include "app/settings_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Folder dialogs may hand back a trailing separator; "/a/b/" and "/a/b" are one folder.
bool SameFolder(const fs::path& a, const fs::path& b) {
  // Example: "/a/./b/" normalizes to "/a/b/" and then loses its trailing slash to become "/a/b"; a
  // lone "/" is kept by the size check.
  auto tidy = [](const fs::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  return tidy(a) == tidy(b);
}

}  // namespace

std::string OpenIsoFolder(const AppContext& ctx) {
  return ctx.settings.ReadString("Settings", "ISO_directory", ctx.program_folder.string());
}

bool ChooseIsoFolder(AppContext& ctx) {
  std::string title = FormatRs(rschoosefolder, "%s", {"ISO"}, "Choose ISO folder", &ctx.log);
  auto chosen = ctx.ui->ChooseFolder(title, ctx.iso_folder.string());
  if (!chosen || chosen->empty() || SameFolder(*chosen, ctx.iso_folder)) return false;
  // The folder is used for this run even when it cannot be stored.
  ctx.iso_folder = *chosen;
  if (CheckPath(ctx, *chosen, "ISO Folder choosed")) ctx.settings.WriteString("Settings", "ISO_directory", *chosen);
  return true;
}

bool ChangeTempFolder(AppContext& ctx) {
  std::string title = FormatRs(rschoosefolder, "%s", {"Temp"}, "Choose temporary folder", &ctx.log);
  auto chosen = ctx.ui->ChooseFolder(title, ctx.temp_folder.string());
  if (!chosen || chosen->empty() || SameFolder(*chosen, ctx.temp_folder)) return false;
  // Unlike the ISO folder, a refused temporary folder is neither used nor stored.
  if (!CheckPath(ctx, *chosen, "Temp Folder choosed")) return false;
  ctx.temp_folder = *chosen;
  ctx.settings.WriteString("USB", "TempFolder", *chosen);
  return true;
}

}  // namespace velmo
