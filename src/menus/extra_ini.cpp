/*
 * Reads and writes extra.ini through CSimpleIniA, loading the file afresh in every method and
 * saving it whole after each change, so no state lives between calls besides the path. Values of
 * section Extra and their "|"-lists go through Value, List, SetValue, SetList and DeleteKey. The
 * numbered Item_Menu_n sections go through Items, AddItem and RemoveItem, which all count items
 * with ReadItems, so new and shifted items fill numbers from 0 upward.
 */
#include "menus/extra_ini.h"

#include "app/simple_ini.h"
#include "menus/menu_text.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

using Ini = CSimpleIniA;

const char* Get(const Ini& ini, const std::string& section, const char* key) {
  return ini.GetValue(section.c_str(), key, nullptr);
}

std::vector<ExtraItem> ReadItems(const Ini& ini) {
  std::vector<ExtraItem> items;
  // Counting stops at the first missing section, so items after a gap are not read. A missing key
  // inside a present section reads as "".
  for (int n = 0;; ++n) {
    std::string section = ExtraIni::ItemSection(n);
    if (ini.GetSectionSize(section.c_str()) < 0) break;
    auto value = [&](const char* key) {
      const char* v = Get(ini, section, key);
      return std::string(v ? v : "");
    };
    items.push_back({value("item_name"), value("item_kernel"), value("item_append")});
  }
  return items;
}

void WriteItem(Ini& ini, int n, const ExtraItem& item) {
  std::string section = ExtraIni::ItemSection(n);
  ini.SetValue(section.c_str(), "item_name", item.name.c_str());
  ini.SetValue(section.c_str(), "item_kernel", item.kernel.c_str());
  ini.SetValue(section.c_str(), "item_append", item.append.c_str());
}

}  // namespace

bool ExtraIni::Exists() const {
  std::error_code ec;
  return fs::is_regular_file(file_, ec);
}

std::optional<std::string> ExtraIni::Value(const std::string& key) const {
  Ini ini;
  if (!LoadIniFile(file_, ini)) return std::nullopt;
  const char* value = Get(ini, kExtraSection, key.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> ExtraIni::List(const std::string& key) const {
  std::optional<std::string> value = Value(key);
  return value ? menus::SplitList(*value, '|') : std::vector<std::string>{};
}

// Example: {"a", "b"} is stored as "a|b". An empty list removes the key rather than storing "".
bool ExtraIni::SetList(const std::string& key, const std::vector<std::string>& list) const {
  if (list.empty()) return DeleteKey(key);
  std::string joined;
  for (const auto& piece : list) {
    if (!joined.empty()) joined += '|';
    joined += piece;
  }
  return SetValue(key, joined);
}

bool ExtraIni::SetValue(const std::string& key, const std::string& value) const {
  Ini ini;
  if (!LoadIniFile(file_, ini)) return false;
  ini.SetValue(kExtraSection, key.c_str(), value.c_str());
  return SaveIniFile(file_, ini);
}

bool ExtraIni::DeleteKey(const std::string& key) const {
  // A missing file or an absent key counts as success, and when the key is absent the file is not
  // rewritten.
  if (!Exists()) return true;
  Ini ini;
  if (!LoadIniFile(file_, ini)) return false;
  if (!ini.Delete(kExtraSection, key.c_str())) return true;
  return SaveIniFile(file_, ini);
}

std::vector<ExtraItem> ExtraIni::Items() const {
  Ini ini;
  if (!LoadIniFile(file_, ini)) return {};
  return ReadItems(ini);
}

bool ExtraIni::HasSection(const std::string& section) const {
  Ini ini;
  if (!LoadIniFile(file_, ini)) return false;
  return ini.GetSectionSize(section.c_str()) >= 0;
}

std::optional<int> ExtraIni::AddItem(const ExtraItem& item) const {
  Ini ini;
  if (!LoadIniFile(file_, ini)) return std::nullopt;
  // The new item takes the number after the last gap-free item: with Item_Menu_0 to Item_Menu_2
  // present, it is written to Item_Menu_3.
  int n = static_cast<int>(ReadItems(ini).size());
  WriteItem(ini, n, item);
  if (!SaveIniFile(file_, ini)) return std::nullopt;
  return n;
}

bool ExtraIni::RemoveItem(const std::string& name) const {
  Ini ini;
  if (!LoadIniFile(file_, ini)) return false;
  std::vector<ExtraItem> items = ReadItems(ini);
  size_t at = 0;
  while (at < items.size() && items[at].name != name) ++at;
  if (at == items.size()) return false;
  // Example: with items 0 to 3 and a match at 1, items 2 and 3 are rewritten into 1 and 2, then
  // section 3 is dropped whole, since a null key deletes the section. Names are compared exactly,
  // case included.
  for (size_t n = at; n + 1 < items.size(); ++n) WriteItem(ini, static_cast<int>(n), items[n + 1]);
  ini.Delete(ItemSection(static_cast<int>(items.size() - 1)).c_str(), nullptr);
  return SaveIniFile(file_, ini);
}

}  // namespace velmo
