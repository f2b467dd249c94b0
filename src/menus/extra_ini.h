#pragma once
// CFG/extra.ini: the user's own additions to every build. Section "Extra" holds the
// isolinux and GRUB4DOS menu files to chain (menu_isolinux, menu_grub4dos) and the
// personal files and folders copied onto every stick (personal_files,
// personal_folders), each a "|"-separated list. Sections "Item_Menu_0", "Item_Menu_1",
// ... hold hand-written menu items (item_name, item_kernel, item_append with its lines
// separated by ";"), numbered without gaps: readers stop at the first missing number.
//
// The program never creates the file except by writing a value into it. Every call
// opens the file; every change writes it whole.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

inline constexpr const char* kExtraIniFile = "extra.ini";
inline constexpr const char* kExtraSection = "Extra";
inline constexpr const char* kMenuIsolinuxKey = "menu_isolinux";
inline constexpr const char* kMenuGrub4dosKey = "menu_grub4dos";
inline constexpr const char* kPersonalFilesKey = "personal_files";
inline constexpr const char* kPersonalFoldersKey = "personal_folders";

struct ExtraItem {
  std::string name;    // item_name
  std::string kernel;  // item_kernel
  std::string append;  // item_append, lines separated by ";"
  bool operator==(const ExtraItem&) const = default;
};

class ExtraIni {
 public:
  explicit ExtraIni(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }
  bool Exists() const;

  std::optional<std::string> Value(const std::string& key) const;  // section Extra
  // The "|"-separated list under `key` of section Extra (blanks before a piece and
  // empty pieces dropped).
  std::vector<std::string> List(const std::string& key) const;
  // Writes the list joined by "|"; an empty list deletes the key.
  bool SetList(const std::string& key, const std::vector<std::string>& list) const;
  bool SetValue(const std::string& key, const std::string& value) const;
  bool DeleteKey(const std::string& key) const;

  // Items 0, 1, ... up to the first missing section.
  std::vector<ExtraItem> Items() const;
  bool HasSection(const std::string& section) const;
  // Writes the item into the first free number; returns that number.
  std::optional<int> AddItem(const ExtraItem& item) const;
  // Removes the first item whose name equals `name`: every later item moves one number
  // down and the last section goes. False when no item has that name or on a write error.
  bool RemoveItem(const std::string& name) const;

  static std::string ItemSection(int n) { return "Item_Menu_" + std::to_string(n); }

 private:
  std::filesystem::path file_;
};

}  // namespace velmo
