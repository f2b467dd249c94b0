#pragma once
// The interface language: the Language menu built from the translation files in
// languages/ (named program + "." + code + ".po"), switching the process-wide
// translation, and the choice stored in Settings/language. The window re-translates its
// own controls after each call; resource strings follow by themselves, as they are
// looked up whenever they are shown.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

struct AppContext;

struct LanguageMenu {
  std::vector<std::string> items;  // captions of the Language menu items: language codes, "en" first
  std::string caption;             // the main window's caption (also its SavedCaption)
};

// The middle part of every "*.po" file name in `folder` that splits at "." into exactly
// three parts ("velmo.de.po" gives "de"; "de.po" gives nothing), sorted.
std::vector<std::string> LanguageCodes(const std::filesystem::path& folder);
// The translation file of `code` in `folder`, if there is one.
std::optional<std::filesystem::path> LanguageFile(const std::filesystem::path& folder, const std::string& code);

// Makes `code` the current language: its translation file, or English when there is
// none (or it cannot be read). True when a translation file was applied.
bool SwitchLanguage(const AppContext& ctx, const std::string& code);

// UpdateLanguage: lists the languages and applies the current language code (set by
// LoadConfig from Settings/language, "en" by default), with its log lines.
LanguageMenu UpdateLanguage(AppContext& ctx);

// ChooseLanguage, the part outside the window: switches to `code`, stores it in
// Settings/language and runs UpdateLanguage. The window remembers and restores the
// drive box, refreshes the lists (Refresh) and sets the returned caption.
LanguageMenu ChooseLanguage(AppContext& ctx, const std::string& code);

}  // namespace velmo
