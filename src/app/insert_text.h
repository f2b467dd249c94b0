#pragma once
// What the shared input dialog InsertTextDialog and the graphics-card dialog VgaModeDialog do, apart
// from showing themselves: the fields, labels and titles of each mode, the checks made
// on "Save" and what is stored. The dialogs only show a form and pass the typed texts
// back; a save that is refused has already told the person why (through the UiPort)
// and leaves the dialog open.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct AppContext;

// The texts of a catalogue row that the naming modes edit, with the catalogue's own
// values that the "Default" buttons put back.
struct NamingTexts {
  std::string name;
  std::string help;
  std::string default_name;
  std::string default_help;
};

struct InsertTextForm {
  std::string caption;  // "Settings"
  std::string title;
  std::string label1;
  std::string text1;
  bool second_field = false;
  std::string label2;
  std::string text2;
  bool secret2 = false;  // the second field is a password: show it masked
  // "Default" buttons beside the fields and the texts they put back.
  bool default1 = false;
  bool default2 = false;
  std::string default_text1;
  std::string default_text2;
  std::string default_caption;  // "Default"
  std::string save;             // "Save"
  std::string clear;            // "Clear": closes without saving
  int font_size = 10;           // Settings/textsize, 10 when absent
};

// The modes: "ISO", "USB", "memoryRAM", "proxy", "NAME_ISO", "NAME_ISO_Ex", "Text_help",
// "Text_help_Ex", "NAME_TEXT", "NAME_TEXT_Ex", "NAME_TEXT_SofEng". Nothing for another.
std::optional<InsertTextForm> InsertTextShow(const AppContext& ctx, std::string_view mode, const NamingTexts& row = {});

struct InsertTextSaved {
  bool saved = false;  // true: the dialog closes
  // The naming modes store nothing themselves: the caller applies these to the row
  // (and refuses a name already taken).
  std::optional<std::string> name;
  std::optional<std::string> help;
};

// "Save". ISO/USB/memoryRAM: the text must be a whole number ("0" and negative ones
// included), else "Invalid format number"; stored as typed. proxy: both fields must be
// filled, else "incomplete parameters"; the user name goes to the settings file, the
// password to the private password file. Naming modes: the texts to apply; the
// NAME_TEXT modes log them first.
InsertTextSaved InsertTextSave(AppContext& ctx, std::string_view mode, const std::string& text1,
                               const std::string& text2 = {});

// A whole number as the time-out and memory fields take it: an optional sign and
// digits, within 32 bits.
bool IsWholeNumber(const std::string& text);

struct VgaForm {
  std::string caption;             // "Set VGA"
  std::string label;               // "Set Qemu VGA Graphic Card"
  std::vector<std::string> cards;  // "std", "cirrus", "vmware"
  std::string selected;            // Qemu/VGA, default "cirrus"
  std::string save;
  std::string clear;
  int font_size = 10;
};

VgaForm VgaShow(const AppContext& ctx);
// Stores the card in Qemu/VGA; a card not in the list is refused (false, nothing written).
bool VgaSave(AppContext& ctx, const std::string& card);

}  // namespace velmo
