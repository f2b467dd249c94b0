/*
 * Turns the font menu items into a stored Settings/textsize value and reads that value back for
 * dialogs. NextFontSize holds the arithmetic and ApplyFontItem the settings reads and writes.
 */
#include "app/font_size.h"

#include <algorithm>

#include "app/context.h"

namespace velmo {

std::optional<int> NextFontSize(FontItem item, std::optional<int> stored) {
  switch (item) {
    case FontItem::Font25:
      return 8;
    case FontItem::Font50:
      return 6;
    case FontItem::Increase:
      // Example: nothing stored gives 10 + 2 = 12, and a stored 23 gives min(25, 24) = 24.
      return std::min(stored.value_or(kDialogFontSize) + 2, kFontSizeMax);
    case FontItem::Decrease:
      // Nothing stored gives 10, not 8: the first step down from the designed sizes.
      if (!stored) return kDialogFontSize;
      // Example: a stored 3 gives max(1, 2) = 2.
      return std::max(*stored - 2, kFontSizeMin);
    case FontItem::Reset:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<int> ApplyFontItem(const AppContext& ctx, FontItem item) {
  std::optional<int> stored;
  // HasKey separates an absent key from a stored 10, which NextFontSize treats differently on
  // Decrease (10 versus 8).
  if (ctx.settings.HasKey("Settings", "textsize"))
    stored = static_cast<int>(ctx.settings.ReadInt("Settings", "textsize", kDialogFontSize));
  auto size = NextFontSize(item, stored);
  if (size)
    ctx.settings.WriteInt("Settings", "textsize", *size);
  else
    ctx.settings.DeleteKey("Settings", "textsize");
  return size;
}

int DialogFontSize(const AppContext& ctx) {
  return static_cast<int>(ctx.settings.ReadInt("Settings", "textsize", kDialogFontSize));
}

}  // namespace velmo
