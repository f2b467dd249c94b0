// Assigning image files to entries: the file dialog, the name-pattern question,
// ISO-Name.ini, removing an assignment and files dropped on the window.

#include <algorithm>

#include "app/archive.h"
#include "app/context.h"
#include "app/simple_ini.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/selection.h"
#include "catalogue/selection_strings.h"
#include "catalogue/state_files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// INI file under CFG holding, per entry ID, the catalogue's expected image name ("Default") and
// the file the person chose instead ("Select"). ChooseImage reads it to build the dialog filter
// and AssignImage keeps it up to date.
constexpr const char* kIsoNameIni = "ISO-Name.ini";

// Splits at the last '/' and keeps the slash on the folder, so folder + name gives the path back
// and the folder ends with a separator as IsoPath needs. For example "/isos/a.iso" gives "/isos/"
// and "a.iso", and "a.iso" gives "" and "a.iso".
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The entry's clones in the selection follow its assignment.
void UpdateClones(SoftwareList& selected, const Software& entry) {
  // SelectedList holds copies of entries, and several may carry the same ID. Each copy takes the
  // new image fields so that the ticked rows match the entry.
  for (auto& clone : selected) {
    if (clone.ID != entry.ID) continue;
    clone.IsoFile = entry.IsoFile;
    clone.IsoPath = entry.IsoPath;
    clone.IsoVersion = entry.IsoVersion;
  }
}

}  // namespace

bool Selection::ConfirmImageFile(const Software& entry, const std::string& path) {
  // Useful software is a program, not an image.
  if (entry.SourceFile.find("QIX_SOF") != std::string::npos) return true;
  // Without 7-Zip nothing can be said of the file.
  if (OpensAsDiscImage(ctx_, path).value_or(true)) return true;
  // Only reached for a program-free entry whose file 7-Zip answered it cannot read; the person's
  // answer to the question becomes the result.
  const std::string name = SplitPath(path).second;
  ctx_.log.WriteLog("Not a disc or disk image for 7-Zip: " + path);
  std::string question = FormatRs(
      rsnotanimage, "%s", {name},
      "7-Zip cannot read " + name + " as a disc or disk image. Are you sure you want to choose it?", &ctx_.log);
  return ctx_.ui->Question(rsconfirm.Text(), question);
}

// Starts in the assigned image's folder, or in ctx_.iso_folder when none is assigned. Useful
// software gets an executable-first filter. Other entries get the expected pattern first, then the
// previously chosen file name when it differs from the pattern, or else the Default/Select pair
// remembered in ISO-Name.ini.
bool Selection::ChooseImage(Software& entry) {
  ctx_.log.WriteLog("Start select ISO");
  std::string start = entry.IsoPath.empty() ? ctx_.iso_folder.string() : entry.IsoPath;
  const bool useful = entry.SourceFile.find("QIX_SOF") != std::string::npos;
  std::string filter;
  if (useful) {
    filter = "Executable|*.exe|Disk image|*.iso|Disk Image|*.img|File|*.*";
  } else {
    filter = "Disk Image|" + entry.NameISO + "|Disk Image|*.iso";
    if (!entry.IsoFile.empty()) {
      CSimpleIniA ini;
      LoadIniFile(ctx_.cfg() / kIsoNameIni, ini);
      std::string def = ini.GetValue(entry.ID.c_str(), "Default", "");
      std::string sel = ini.GetValue(entry.ID.c_str(), "Select", "");
      if (entry.IsoFile != entry.NameISO)
        filter = "Disk Image|" + entry.NameISO + "|Disk Image|" + entry.IsoFile + "|Disk Image|*.iso";
      else if (!def.empty() || !sel.empty())
        filter = "Disk Image|" + def + "|Disk Image|" + sel + "|Disk Image|*.iso";
    }
  }
  std::string title = FormatRs(rsopenfile, "%s", {entry.NameISO}, "Open file " + entry.NameISO, &ctx_.log);
  // The start is the folder, with the expected file name preset unless it is "*.iso".
  if (entry.NameISO != "*.iso" && !entry.NameISO.empty()) start = (fs::path(start) / entry.NameISO).string();
  auto chosen = ctx_.ui->ChooseFile(title, start, filter);
  // A cancelled dialog returns false before anything changes and before "End select ISO" is
  // logged.
  if (!chosen) return false;
  bool changed = AssignImage(entry, *chosen);
  ctx_.log.WriteLog("End select ISO");
  return changed;
}

// The checks run in this order: the pattern question, then the already-assigned check, then the
// 7-Zip question. A No or a match at any step returns false with the entry untouched.
bool Selection::AssignImage(Software& entry, const std::string& path) {
  ctx_.log.WriteLog("Iso selected " + path);
  auto [folder, name] = SplitPath(path);
  if (!MatchesNamePattern(entry.NameISO, name)) {
    std::string question =
        FormatRs(rsconfirma, "%s", {name}, "Are you sure you want to choose " + name + " ?", &ctx_.log);
    if (!ctx_.ui->Question(rsconfirm.Text(), question)) return false;
  }
  if (path == entry.ImagePath()) return false;
  if (!ConfirmImageFile(entry, path)) return false;

  // Measured before the fields change, because ImageSize reads the entry's current path.
  const std::int64_t old_size = ImageSize(entry);
  entry.IsoFile = name;
  entry.IsoPath = folder;
  entry.IsoVersion = entry.Version;
  UpdateClones(SelectedList, entry);
  StoreAssignment(ctx_, entry);

  // Default is written only when the section lacks it, so it keeps the first expected name. For
  // example, pattern "ubuntu-*.iso" with chosen "ubuntu-24.iso" gives Default "ubuntu-*.iso" and
  // Select "ubuntu-24.iso". If the new choice equals the stored Default, the whole section is
  // dropped.
  if (!entry.NameISO.empty() && entry.IsoFile != entry.NameISO) {
    fs::path file = ctx_.cfg() / kIsoNameIni;
    CSimpleIniA ini;
    LoadIniFile(file, ini);
    if (!ini.GetValue(entry.ID.c_str(), "Default")) ini.SetValue(entry.ID.c_str(), "Default", entry.NameISO.c_str());
    ini.SetValue(entry.ID.c_str(), "Select", entry.IsoFile.c_str());
    if (std::string(ini.GetValue(entry.ID.c_str(), "Default", "")) == entry.IsoFile)
      ini.Delete(entry.ID.c_str(), nullptr);
    SaveIniFile(file, ini);
  } else if (entry.IsoFile == entry.NameISO) {
    // The catalogue's own name again: the remembered choice is no longer needed.
    fs::path file = ctx_.cfg() / kIsoNameIni;
    CSimpleIniA ini;
    LoadIniFile(file, ini);
    if (ini.GetSection(entry.ID.c_str())) {
      ini.Delete(entry.ID.c_str(), nullptr);
      SaveIniFile(file, ini);
    }
  }

  // A ticked row counts the new size instead of the old one.
  const std::int64_t new_size = ImageSize(entry);
  // Only a ticked entry whose new image has a size moves the totals. For example, an old 3 GB
  // image replaced by a 4 GB one adds 1 GB to SelectionSize, to SelectedBytes unless the entry is
  // Installed, and to added_, so a later untick takes away the new amount.
  if (IsSelected(entry.ID) && new_size > 0) {
    std::int64_t delta = new_size - old_size;
    SelectionSize += delta;
    if (!entry.Installed) SelectedBytes += delta;
    added_[entry.ID] += delta;
  }
  return true;
}

// Only the entry and its iso_loaded.xml element change; the copies in SelectedList and the byte
// totals are left as they are.
void Selection::RemoveImage(Software& entry) {
  entry.IsoFile.clear();
  entry.IsoPath.clear();
  entry.IsoVersion.clear();
  RemoveFromStateFile(ctx_, ctx_.cfg() / kIsoLoadedFile, entry);
}

// Only the extensions ".iso" and ".img" pass, compared with exact case. Each file goes to the
// first match across the four lists in the order given. Unlike AssignImage, this path neither
// touches the byte totals nor ISO-Name.ini, and it skips the name-pattern question because the
// match already holds.
void Selection::DropFiles(const std::vector<std::string>& files) {
  for (const auto& path : files) {
    std::string extension = fs::path(path).extension().string();
    if (extension != ".iso" && extension != ".img") {
      ctx_.ui->Message(MessageKind::Warning, "",
                       FormatRs(rsincorrectff, "%s", {path}, "Incorrect format file: " + path, &ctx_.log));
      continue;
    }
    auto [folder, name] = SplitPath(path);
    Software* match = nullptr;
    for (SoftwareList* list : {&lists_.antivirus, &lists_.utility, &lists_.linux, &lists_.windows}) {
      for (auto& entry : *list)
        if (MatchesNamePattern(entry.NameISO, name)) {
          match = &entry;
          break;
        }
      if (match) break;
    }
    if (!match) continue;
    const bool has_image = match->HasImage();
    std::string question =
        has_image
            ? FormatRs(rsmodifyiso, "%s", {match->Name}, "Do you want change ISO of " + match->Name + " ?", &ctx_.log)
            : FormatRs(rsaddiso, "%s", {match->Name}, "Do you want add ISO of " + match->Name + " ?", &ctx_.log);
    if (!ctx_.ui->Question(rspathiso.Text(), question)) continue;
    // Dropping the file that is already assigned changes nothing, even after a Yes.
    if (path == match->ImagePath()) continue;
    if (!ConfirmImageFile(*match, path)) continue;
    match->IsoFile = name;
    match->IsoPath = folder;
    match->IsoVersion = match->Version;
    UpdateClones(SelectedList, *match);
    StoreAssignment(ctx_, *match);
  }
}

}  // namespace velmo
