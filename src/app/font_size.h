#pragma once
// The font size of the windows (Settings/textsize) and the "Font size" menu items. An
// absent key means the designed sizes for the main window; dialogs then use 10.

#include <optional>

namespace velmo {

struct AppContext;

inline constexpr int kDialogFontSize = 10;  // dialogs, and the base of +/- when nothing is stored
inline constexpr int kFontSizeMax = 24;
inline constexpr int kFontSizeMin = 2;

enum class FontItem {
  Font25,    // "Show font at 25%" (MenuFont25): 8
  Font50,    // "Show font at 50%" (MenuFont50): 6
  Increase,  // "Increase Font": stored + 2 (12 when nothing is stored), at most 24
  Decrease,  // "Decrease Font": stored - 2 (10 when nothing is stored), at least 2
  Reset,     // "Reset": the designed sizes, key deleted
};

// The size an item gives from the stored one; nothing means the designed sizes.
std::optional<int> NextFontSize(FontItem item, std::optional<int> stored);

// Runs a menu item: stores (or deletes) Settings/textsize and returns what the main
// window applies with SetFontSize (nothing: its designed sizes).
std::optional<int> ApplyFontItem(const AppContext& ctx, FontItem item);

// The size every dialog applies when it is shown.
int DialogFontSize(const AppContext& ctx);

}  // namespace velmo
