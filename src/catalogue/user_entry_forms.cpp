/*
 * The state and the Save and Delete steps behind the dialogs for the person's own entries. Each
 * Save runs its field checks, fills the red labels, builds a Software entry and passes it to a
 * writer (AddExtraEntry, ModifyExtraEntry, AddUsefulEntry, or CheckWindowsNames followed by
 * StoreWindowsCopy). A clash code is turned back into a label, and `saved` is set only when the
 * writer succeeds. The Delete helpers first remove the element from its file, then take the entry
 * out of the selection and the page list.
 */
#include "catalogue/user_entry_forms.h"

#include <algorithm>

#include "app/ascii_text.h"
#include "app/context.h"
#include "app/settings.h"
#include "app/settings_strings.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/selection.h"
#include "catalogue/state_files.h"
#include "catalogue/user_entry_strings.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The last four characters, lower-cased, are one of the endings.
bool EndsWithAny(const std::string& text, std::initializer_list<const char*> endings) {
  // A text shorter than four characters never matches. Only the last four characters are compared,
  // so each ending must be four characters long; "DISK.ISO" gives ".iso" and matches.
  if (text.size() < 4) return false;
  const std::string tail = LowerAscii(std::string_view(text).substr(text.size() - 4));
  return std::any_of(endings.begin(), endings.end(), [&tail](const char* e) { return tail == e; });
}

// Not a check: a home link without "http://" gets it in front.
void PrefixHttp(std::string& link) {
  if (!link.empty() && link.find("http://") == std::string::npos) link = "http://" + link;
}

// Only these two codes fill a label; kSaved and kNotWritten leave both labels as they are.
void ShowClash(ClashCode code, std::string& name_error, std::string& image_error) {
  if (code == kNameUsed) name_error = rsnameass.Text();
  if (code == kImageNameUsed) image_error = rsnameisoass.Text();
}

// The pointer points into `page` and becomes invalid once that list is erased from.
Software* FindIn(SoftwareList& page, const std::string& id) {
  auto it = std::find_if(page.begin(), page.end(), [&id](const Software& e) { return e.ID == id; });
  return it == page.end() ? nullptr : &*it;
}

// The uncheck comes first because it needs the entry that erase_if destroys. erase_if drops every
// element with the ID, not only the first.
void UntickAndDrop(Selection& selection, SoftwareList& page, const std::string& id) {
  if (Software* entry = FindIn(page, id); entry && selection.IsSelected(id)) selection.Uncheck(*entry);
  std::erase_if(page, [&id](const Software& e) { return e.ID == id; });
}

}  // namespace

// "a; b;;c" gives "a", "b", "c": the blank before "b" is removed and the empty piece is dropped. A
// piece of only blanks is erased whole (npos) and dropped. Trailing blanks stay.
std::vector<std::string> SplitCategories(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t semi = text.find(';', start);
    std::string piece = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    piece.erase(0, piece.find_first_not_of(' '));
    if (!piece.empty()) out.push_back(piece);
    if (semi == std::string::npos) return out;
    start = semi + 1;
  }
}

std::vector<std::string> ExtraDerivateNames(const SoftwareList& derivates) {
  std::vector<std::string> names;
  // The match is case-insensitive, so "Windows 10" is left out as well.
  for (const Software& d : derivates)
    if (!ContainsNoCase(d.Name, "windows")) names.push_back(d.Name);
  return names;
}

ExtraForm::ExtraForm(std::string mode_, std::vector<std::string> derivates_, const Software* entry)
    : mode(std::move(mode_)), derivates(std::move(derivates_)) {
  BtnExitCaption = rsexit.Text();
  // Any mode other than kModify, or kModify without an entry, becomes a new entry with the default
  // fields.
  if (mode != kModify || !entry) {
    mode = kNew;
    BtnSaveCaption = rssave.Text();
    return;
  }
  modified = *entry;
  EditName = entry->Name;
  EditNameISO = entry->NameISO;
  EditVersion = entry->Version;
  // The categories are joined with ";", so SplitCategories on save gives back the same list.
  for (const std::string& c : entry->Categories) EditCat += (EditCat.empty() ? "" : ";") + c;
  EditDown = entry->LinkDownload;
  EditHome = entry->LinkHome;
  EditHelp = entry->TextHelp;
  EditNote = entry->Note;
  // A derivate flag or a derivate name keeps the derivate radio. Otherwise the form switches to
  // its own mode and shows the detected boot mode.
  if (entry->IsDerivate || !entry->Derivata.empty()) {
    ComboDerivata = entry->Derivata;
  } else {
    RadioMode = true;
    RadioDerivata = false;
    ComboMode = static_cast<int>(DetectBootMode(*entry));
  }
  if (entry->HasTipo) {
    CheckType = true;
    ComboType = entry->Tipo;
  }
  // In modify mode the boot choice is locked; only the type combo still follows CheckType.
  RadiosEnabled = ComboDerivataEnabled = ComboModeEnabled = false;
  ComboTypeEnabled = CheckType;
  BtnSaveCaption = rsmodify.Text();
}

void ExtraForm::ChooseDerivateBoot() {
  ComboDerivataEnabled = true;
  RadioDerivata = true;
  RadioMode = false;
  ComboModeEnabled = false;
  ClearErrors();
}

void ExtraForm::ChooseOwnBootMode() {
  ComboModeEnabled = true;
  RadioMode = true;
  RadioDerivata = false;
  ComboDerivataEnabled = false;
  ClearErrors();
}

void ExtraForm::ToggleOwnType() { ComboTypeEnabled = CheckType; }

std::optional<std::string> ExtraForm::ModeWarning() const {
  // A derivate boot, or an index outside 0..5, gives no warning.
  if (RadioDerivata || ComboMode < 0 || ComboMode >= kBootModes || !NeedsGrub4dos(static_cast<BootMode>(ComboMode)))
    return std::nullopt;
  return rsgrub4dosmode.Text();
}

bool ExtraForm::Save(AppContext& ctx, const EntryStamp& stamp) {
  // Every check runs, so all the labels can show at once. The home link is prefixed before the
  // early return, so EditHome changes even when the save is refused.
  ClearErrors();
  // EFI mode is read from ComboMode even while the derivate radio is on.
  const bool efi = ComboMode == static_cast<int>(BootMode::kEfiFile);
  if (EditName.empty()) name_error = rsinsertname.Text();
  if (EditNameISO.empty())
    nameiso_error = rsinsertnameiso.Text();
  else if (!efi && !EndsWithAny(EditNameISO, {".iso", ".img"}))
    nameiso_error = rsfalsenameiso.Text();
  // In EFI mode only ".efi" is accepted, so "boot.efi" passes and "boot.iso" is refused.
  if (efi && !EndsWithAny(EditNameISO, {".efi"})) nameiso_error = rsfalsenameiso.Text();
  if (RadioDerivata && ComboDerivata.empty()) derivata_error = rschooseder.Text();
  if (CheckType && ComboType.empty()) type_error = rschoosetype.Text();
  PrefixHttp(EditHome);
  if (!name_error.empty() || !nameiso_error.empty() || !derivata_error.empty() || !type_error.empty()) return false;

  Software entry;
  entry.SourceFile = kExtraCatalogue;
  entry.Name = EditName;
  entry.NameISO = EditNameISO;
  if (RadioDerivata) {
    entry.IsDerivate = true;
    entry.Derivata = ComboDerivata;
  }
  if (CheckType) {
    entry.HasTipo = true;
    entry.Tipo = ComboType;
  }
  entry.Version = EditVersion;
  entry.LinkDownload = EditDown;
  entry.LinkHome = EditHome;
  entry.TextHelp = EditHelp;
  entry.Note = EditNote;
  entry.Categories = SplitCategories(EditCat);
  entry.HasCategory = !entry.Categories.empty();
  // The index is clamped so the BootMode is valid: -1 becomes kGrub and 9 becomes kEfiFile.
  const ExtraChoice choice{RadioDerivata, CheckType, static_cast<BootMode>(std::clamp(ComboMode, 0, kBootModes - 1))};
  ClashCode result;
  if (mode == kModify) {
    // A rewrite keeps the ID and folder of the entry being modified. For an add, AddExtraEntry
    // puts the written ID and DirEstrazione into `entry`.
    entry.ID = modified.ID;
    entry.DirEstrazione = modified.DirEstrazione;
    result = ModifyExtraEntry(ctx, entry, choice);
  } else {
    result = AddExtraEntry(ctx, entry, choice, stamp);
  }
  ShowClash(result, name_error, nameiso_error);
  if (result != kSaved) return false;
  // `saved` carries the boot-mode rules again, but not the DirEstrazione rule; the folder stays
  // only in the DirEstrazione field.
  entry.Rules = ExtraRules(entry, choice, mode == kModify);
  std::erase_if(entry.Rules, [](const Rule& r) { return r.Name == "DirEstrazione"; });
  saved = entry;
  return true;
}

WindowsCopyForm::WindowsCopyForm(const Software& base_) : base(base_), EditName(base_.Name) {}

std::string WindowsCopyForm::InitialFolder(const AppContext& ctx) const {
  std::error_code ec;
  const fs::path folder = fs::path(EditISO).parent_path();
  // The folder of the current image is used only when it exists. Otherwise the ISO_directory
  // setting is used, falling back to working_dir/ISO. The error_code keeps is_directory from
  // throwing.
  if (!EditISO.empty() && !folder.empty() && fs::is_directory(folder, ec)) return folder.string();
  return ctx.settings.ReadString("Settings", "ISO_directory", (ctx.working_dir / "ISO").string());
}

bool WindowsCopyForm::Choose(AppContext& ctx, const std::string& path) {
  // On a refusal EditISO keeps its previous path and only the label changes.
  if (IsImageAssigned(ctx, path)) {
    iso_error = rsnameisoass.Text();
    return false;
  }
  iso_error.clear();
  EditISO = path;
  return true;
}

bool WindowsCopyForm::Save(AppContext& ctx) {
  name_error.clear();
  iso_error.clear();
  if (EditName.empty()) name_error = rsinsertname.Text();
  if (EditISO.empty())
    iso_error = rsinsertnameiso.Text();
  else if (!EndsWithAny(EditISO, {".iso", ".img"}))
    iso_error = rsfalsenameiso.Text();
  if (!name_error.empty() || !iso_error.empty()) return false;

  Software copy;
  // The copy starts with its base's ID; StoreWindowsCopy replaces it with the copy's own. For
  // "D:/img/xp.iso", IsoFile is "xp.iso" and IsoPath is "D:/img/".
  copy.ID = base.ID;
  copy.IsoVersion = base.IsoVersion;
  copy.Name = EditName;
  const fs::path image(EditISO);
  copy.IsoFile = image.filename().string();
  copy.NameISO = copy.IsoFile;
  copy.IsoPath = image.parent_path().string() + "/";
  copy.TextHelp = EditHelp;
  ClashCode clash = CheckWindowsNames(ctx, copy);
  ShowClash(clash, name_error, iso_error);
  // The copy is stored only when both names are free. A failed store returns false without a
  // label.
  if (clash != kSaved || !StoreWindowsCopy(ctx, copy)) return false;
  saved = copy;
  return true;
}

bool UsefulForm::Save(AppContext& ctx) {
  name_error.clear();
  nameiso_error.clear();
  if (EditName.empty()) name_error = rsinsertname.Text();
  // Unlike the other forms, the program file name gets no check on its ending.
  if (EditNameISO.empty()) nameiso_error = rsinsertnamesoft.Text();
  PrefixHttp(EditHome);
  if (!name_error.empty() || !nameiso_error.empty()) return false;
  Software entry;
  entry.SourceFile = kUserUsefulCatalogue;
  entry.Name = EditName;
  entry.NameISO = EditNameISO;
  entry.Version = EditVersion;
  entry.LinkDownload = EditDown;
  entry.LinkHome = EditHome;
  entry.TextHelp = EditHelp;
  entry.Categories = SplitCategories(EditCat);
  entry.HasCategory = !entry.Categories.empty();
  ClashCode result = AddUsefulEntry(ctx, entry);
  ShowClash(result, name_error, nameiso_error);
  if (result != kSaved) return false;
  saved = entry;
  return true;
}

// The result points into `windows`. It is nullptr without a message when no entry has the base ID.
const Software* WindowsCopyBase(AppContext& ctx, const SoftwareList& windows, const Software* selected) {
  if (!selected) {
    ctx.ui->Message(MessageKind::Information, kProgramTitle, rsselectwin.Text());
    return nullptr;
  }
  if (selected->Derivata.empty()) {
    ctx.ui->Message(MessageKind::Information, kProgramTitle, rswinnoadd.Text());
    ctx.ui->Message(MessageKind::Information, kProgramTitle, rsselectwin.Text());
    return nullptr;
  }
  // One ID is refused when equal, the other when it appears anywhere in the ID, ignoring case.
  if (selected->ID == "s-win-Ins-0002-06" || ContainsNoCase(selected->ID, "s-win-PE2-0100-0")) {
    ctx.ui->Message(MessageKind::Information, kProgramTitle, rsdisabled.Text() + "\r\n" + selected->Name);
    return nullptr;
  }
  const std::string base = WindowsBaseId(selected->ID);
  for (const Software& e : windows)
    if (e.ID == base) return &e;
  return nullptr;
}

bool ConfirmDelete(AppContext& ctx, const std::string& caption) {
  // The English texts are used when the resource strings cannot be formatted.
  return ctx.ui->Question(
      FormatRs(rsremoveex, "%s", {caption}, "Remove " + caption, &ctx.log),
      FormatRs(rsremoveexa, "%s", {caption}, "Do you want to delete " + caption + " from USB?", &ctx.log));
}

bool DeleteWindowsEntry(AppContext& ctx, Selection& selection, SoftwareList& page, const std::string& id) {
  RemoveUserEntry(ctx, ctx.cfg() / kIsoLoadedFile, id);
  const fs::path marker = UninstalledIni(ctx);
  // The outcome is judged by the "True" marker under [Uninstalled] in uninstalled.ini, not by
  // RemoveUserEntry's result. The marker file is then deleted so the next delete starts without
  // it.
  if (Settings(marker).ReadString("Uninstalled", id, "False") != "True") {
    ctx.ui->Message(MessageKind::Information, "Info",
                    FormatRs(rstypeass, "%s", {"Windows"}, "Name already assigned in Windows", &ctx.log) + " - VELMO");
    return false;
  }
  std::error_code ec;
  fs::remove(marker, ec);
  UntickAndDrop(selection, page, id);
  return true;
}

namespace {

// An own entry leaves its catalogue file, its image assignment and the selection.
bool DeleteOwnEntry(AppContext& ctx, const char* catalogue, Selection& selection, SoftwareList& page,
                    const std::string& id) {
  // The entry is looked up before UntickAndDrop erases it. Its image assignment is removed and it
  // leaves the selection even when the catalogue removal failed.
  const bool removed = RemoveUserEntry(ctx, ctx.cfg() / catalogue, id);
  if (Software* entry = FindIn(page, id); entry && !entry->IsoPath.empty())
    RemoveFromStateFile(ctx, ctx.cfg() / kIsoLoadedFile, *entry);
  UntickAndDrop(selection, page, id);
  return removed;
}

}  // namespace

bool DeleteExtraEntry(AppContext& ctx, Selection& selection, SoftwareList& page, const std::string& id) {
  return DeleteOwnEntry(ctx, kExtraCatalogue, selection, page, id);
}

bool DeleteUsefulEntry(AppContext& ctx, Selection& selection, SoftwareList& page, const std::string& id) {
  return DeleteOwnEntry(ctx, kUserUsefulCatalogue, selection, page, id);
}

}  // namespace velmo
