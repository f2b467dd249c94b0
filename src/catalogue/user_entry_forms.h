#pragma once
// The dialogs of the person's own entries without their windows: ExtraEntryDialog (add and
// modify), WindowsEntryDialog (a Windows copy) and OtherEntryDialog (Useful software), each holding its
// field texts, switches and red error labels (empty while hidden), and the "Delete" of
// the Extra, Windows and Useful software lists. The window binds widgets to them; the
// command line fills the fields and calls Save.

#include <optional>
#include <string>
#include <vector>

#include "catalogue/software.h"
#include "catalogue/user_entries.h"

namespace velmo {

struct AppContext;
class Selection;

// "Category" text -> categories: split at ";", leading blanks removed, empty pieces dropped.
std::vector<std::string> SplitCategories(const std::string& text);
// The derivates offered in ComboDerivata: those whose name does not contain "windows".
std::vector<std::string> ExtraDerivateNames(const SoftwareList& derivates);

struct ExtraForm {
  static constexpr const char* kNew = "nuovo";
  static constexpr const char* kModify = "modifica";
  static constexpr const char* kTypes[3] = {"Antivirus", "Utility", "Linux"};

  ExtraForm(std::string mode, std::vector<std::string> derivates, const Software* modified = nullptr);

  std::string mode;
  std::vector<std::string> derivates;  // the items of ComboDerivata
  Software modified;                   // mode "modifica": the entry being modified

  std::string EditName, EditNameISO, EditVersion, EditCat, EditDown, EditHome, EditHelp, EditNote;
  std::string ComboType;  // "" while nothing is chosen
  bool CheckType = false;
  std::string ComboDerivata;  // "" while nothing is chosen
  bool RadioDerivata = true;
  int ComboMode = 0;  // index into kBootModeItems
  bool RadioMode = false;
  // Enabled states of the controls.
  bool ComboTypeEnabled = false, ComboDerivataEnabled = true, ComboModeEnabled = false, RadiosEnabled = true;
  std::string BtnSaveCaption, BtnExitCaption;
  // The red error labels: under the name, the image name, the derivate and the type.
  std::string name_error, nameiso_error, derivata_error, type_error;

  void ChooseDerivateBoot();
  void ChooseOwnBootMode();
  void ToggleOwnType();
  // Typing into a field, or changing the derivate, the mode or the type, hides its label.
  void ClearErrors() { name_error.clear(), nameiso_error.clear(), derivata_error.clear(), type_error.clear(); }
  // The plain warning for a boot mode that needs GRUB4DOS; nothing for the others.
  std::optional<std::string> ModeWarning() const;

  // "Save": every check, then AddExtraEntry or ModifyExtraEntry. True when saved
  // (the dialog closes); `saved` is then the entry as written.
  bool Save(AppContext& ctx, const EntryStamp& stamp = {});
  Software saved;
};

struct WindowsCopyForm {
  explicit WindowsCopyForm(const Software& base);

  Software base;
  std::string EditName, EditISO, EditHelp;
  std::string name_error, iso_error;

  // The folder the image chooser ("Choose") opens in.
  std::string InitialFolder(const AppContext& ctx) const;
  // A chosen image: refused with "Name ISO already assigned" when an entry already has
  // it (EditISO keeps its text). True when taken.
  bool Choose(AppContext& ctx, const std::string& path);
  // "Save": the checks, CheckWindowsNames, StoreWindowsCopy. True when stored;
  // `saved` is then the copy as written (its ID the copy's).
  bool Save(AppContext& ctx);
  Software saved;
};

struct UsefulForm {
  std::string EditName, EditNameISO, EditVersion, EditDown, EditHome, EditCat, EditHelp;
  std::string name_error, nameiso_error;
  bool Save(AppContext& ctx);
  Software saved;
};

// "Add" on the Windows page: the choice of the base entry for the row last selected
// (nullptr: none). Shows why no dialog opens and returns nullptr then.
const Software* WindowsCopyBase(AppContext& ctx, const SoftwareList& windows, const Software* selected);

// The question of "Delete" (a row's pop-up menu) for a row caption; true on Yes.
bool ConfirmDelete(AppContext& ctx, const std::string& caption);
// "Delete" after Yes, on the Windows, Extra and Useful software pages. The entry is
// unticked when ticked and taken out of `page` when it goes; true when its element was
// removed from its file. The Windows delete that removes nothing shows the "Info" box.
bool DeleteWindowsEntry(AppContext& ctx, Selection& selection, SoftwareList& page, const std::string& id);
bool DeleteExtraEntry(AppContext& ctx, Selection& selection, SoftwareList& page, const std::string& id);
bool DeleteUsefulEntry(AppContext& ctx, Selection& selection, SoftwareList& page, const std::string& id);

}  // namespace velmo
