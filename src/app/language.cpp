/*
 * Finds the translation files in the program's languages folder, builds the Language menu from
 * them, and applies a chosen code to the process-wide Translator, falling back to English.
 * Translations scans the folder, and both LanguageCodes and LanguageFile repeat that scan on every
 * call. ChooseLanguage switches the language, stores the code, and then rebuilds the menu through
 * UpdateLanguage.
 */
#include "app/language.h"

#include <algorithm>

#include "app/ascii_text.h"
#include "app/context.h"
#include "app/resource_string.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitAtDots(const std::string& name) {
  // Starting with one empty part means "a..b" gives "a", "" and "b", and a name without dots gives
  // a single part.
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '.')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

bool IsPoFile(const fs::directory_entry& entry) {
  std::error_code ec;
  // The extension is lowered before the comparison, so "x.de.PO" also counts; the error_code form
  // of is_regular_file makes an unreadable entry count as not a file.
  return LowerAscii(entry.path().extension().string()) == ".po" && entry.is_regular_file(ec);
}

// (code, file) of every translation file, sorted by file name.
std::vector<std::pair<std::string, fs::path>> Translations(const fs::path& folder) {
  std::vector<std::pair<std::string, fs::path>> found;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return found;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!IsPoFile(entry)) continue;
    auto parts = SplitAtDots(entry.path().filename().string());
    // "velmo.de.po" splits into velmo, de and po; "velmo..po" is skipped because its code is
    // empty.
    if (parts.size() == 3 && !parts[1].empty()) found.emplace_back(parts[1], entry.path());
  }
  // Sorting by full path orders the codes by file name, not by code.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return found;
}

fs::path LanguagesFolder(const AppContext& ctx) { return ctx.layout.Languages(); }

}  // namespace

std::vector<std::string> LanguageCodes(const fs::path& folder) {
  std::vector<std::string> codes;
  for (const auto& [code, file] : Translations(folder)) codes.push_back(code);
  return codes;
}

std::optional<fs::path> LanguageFile(const fs::path& folder, const std::string& code) {
  for (const auto& [found, file] : Translations(folder))
    if (found == code) return file;
  return std::nullopt;
}

bool SwitchLanguage(const AppContext& ctx, const std::string& code) {
  Translator& translator = Translator::Instance();
  // The code is set before the file lookup, so it is set whether or not a file is found.
  translator.set_language(code);
  auto file = LanguageFile(LanguagesFolder(ctx), code);
  if (file && translator.LoadPo(file->string())) return true;
  if (file) ctx.log.WriteLog("Language file not readable: " + file->string());
  translator.UseEnglish();
  return false;
}

LanguageMenu UpdateLanguage(AppContext& ctx) {
  LanguageMenu menu;
  menu.items = LanguageCodes(LanguagesFolder(ctx));
  // English is built in and needs no file: it is always offered, first, as the way back.
  if (std::find(menu.items.begin(), menu.items.end(), "en") == menu.items.end())
    menu.items.insert(menu.items.begin(), "en");
  ctx.log.WriteLog("Test Set Default Language");
  // Applies the current code again, so its file is reloaded each time the menu is rebuilt.
  SwitchLanguage(ctx, Translator::Instance().language());
  ctx.log.WriteLog("Set Default Language OK");
  ctx.log.WriteLog(Repeat('=', 23));
  menu.caption = std::string(kProgramTitle) + " " + ctx.program_version;
  ctx.log.WriteLog("==========_============");
  return menu;
}

LanguageMenu ChooseLanguage(AppContext& ctx, const std::string& code) {
  SwitchLanguage(ctx, code);
  ctx.settings.WriteString("Settings", "language", code);
  return UpdateLanguage(ctx);
}

}  // namespace velmo
