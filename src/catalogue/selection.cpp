/*
 * Tracks the entries ticked for a stick or image build, with their total size, and keeps each tick
 * in the charger state file. Check and WinVerifyCheck decide whether a tick holds, ask about
 * persistence, then call Add. Add appends the entry, remembers its bytes in added_ by ID, and adds
 * them to SelectionSize and, for entries not installed, to SelectedBytes. Uncheck takes those
 * bytes back off and removes the entry from the charger file. SpaceText and SpaceColour include
 * the optional personal_files_size callback, and MatchesNamePattern is a wildcard name test.
 */
#include "catalogue/selection.h"

#include <algorithm>
#include <fstream>

#include "app/ascii_text.h"
#include "app/config.h"
#include "app/context.h"
#include "app/format.h"
#include "app/simple_ini.h"
#include "catalogue/catalogue_files.h"
#include "catalogue/selection_strings.h"
#include "catalogue/state_files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  return true;
}

std::int64_t PersistenceBytes(const Software& entry) {
  try {
    // Persistence is in MiB: "512" << 20 gives 536870912 bytes; text stoll cannot parse gives 0
    // through the catch.
    return entry.Persistence.empty() ? 0 : std::stoll(entry.Persistence) << 20;
  } catch (...) {
    return 0;
  }
}

bool ContainsIgnoringCase(const std::string& text, const std::string& part) { return ContainsNoCase(text, part); }

}  // namespace

bool MatchesNamePattern(const std::string& pattern, const std::string& name) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // `<=` lets the text after the last star become a piece; empty pieces from adjacent stars are
  // dropped, so "ab**cd*" gives {"ab","cd"}.
  while (start <= pattern.size()) {
    size_t star = pattern.find('*', start);
    if (star == std::string::npos) star = pattern.size();
    if (star > start) pieces.push_back(pattern.substr(start, star - start));
    start = star + 1;
  }
  // An empty or all-star pattern matches any name.
  if (pieces.empty()) return true;
  size_t position = 0;
  size_t first = 0;
  // Without a leading star, the first piece must start the name, case ignored; later pieces are
  // found in order with std::string::find from the end of the previous match. The end is not
  // anchored, so "a*b" matches "abc".
  if (pattern.front() != '*') {
    if (!StartsWithIgnoringCase(name, pieces[0])) return false;
    position = pieces[0].size();
    first = 1;
  }
  for (size_t i = first; i < pieces.size(); ++i) {
    size_t found = name.find(pieces[i], position);
    if (found == std::string::npos) return false;
    position = found + pieces[i].size();
  }
  return true;
}

// The size starts at the base size for the MenuEFI setting, before any entry is added.
Selection::Selection(AppContext& ctx, CatalogueLists& lists) : ctx_(ctx), lists_(lists) { SelectionSize = BaseSize(); }

fs::path Selection::Charger() const { return ctx_.cfg() / kChargerFile; }

std::int64_t Selection::BaseSize() const { return velmo::BaseSize(ctx_.settings.ReadBool("USB", "MenuEFI", false)); }

std::int64_t Selection::ImageSize(const Software& entry) {
  std::error_code ec;
  // A missing or unreadable image counts as 0 bytes.
  auto size = fs::file_size(fs::path(entry.ImagePath()), ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

bool Selection::IsSelected(const std::string& id) const {
  return std::any_of(SelectedList.begin(), SelectedList.end(), [&](const Software& s) { return s.ID == id; });
}

std::string Selection::SpaceText() const {
  return FormatSize(SelectionSize + (personal_files_size ? personal_files_size() : 0));
}

Selection::Colour Selection::SpaceColour() const {
  if (!target_free_space) return Colour::Default;
  auto free = target_free_space();
  // Unknown free space shows the default colour.
  if (!free) return Colour::Default;
  // The need uses SelectedBytes, which leaves out installed entries and the base size that
  // SelectionSize holds. Free 8 GiB against 7 GiB needed gives Green.
  std::int64_t needed = SelectedBytes + (personal_files_size ? personal_files_size() : 0);
  return *free >= needed ? Colour::Green : Colour::Red;
}

std::vector<int> Selection::CountsByPage() const {
  // Counts per page: antivirus 0, utility 1, Linux 2, Windows 3, extra 4, any "QIX_SOF" file 5;
  // entries from other files are not counted.
  std::vector<int> counts(CatalogueLists::kPages, 0);
  for (const auto& entry : SelectedList) {
    const std::string& file = entry.SourceFile;
    if (file == kAntivirusCatalogue)
      ++counts[0];
    else if (file == kUtilityCatalogue)
      ++counts[1];
    else if (file == kLinuxCatalogue)
      ++counts[2];
    else if (file == kWindowsCatalogue)
      ++counts[3];
    else if (file == kExtraCatalogue)
      ++counts[4];
    else if (file.find("QIX_SOF") != std::string::npos)
      ++counts[5];
  }
  return counts;
}

void Selection::Add(Software& entry, bool record) {
  SelectedList.push_back(entry);
  std::int64_t bytes = ImageSize(entry) + PersistenceBytes(entry);
  // The bytes counted now are kept, so Uncheck subtracts the same amount even if the image changes
  // later.
  added_[entry.ID] = bytes;
  SelectionSize += bytes;
  if (!entry.Installed) SelectedBytes += bytes;
  // The charger gets the image size alone, without persistence.
  if (record) AddToCharger(ctx_, Charger(), entry, ImageSize(entry));
}

Selection::Tick Selection::Check(Software& entry) {
  // An ID already ticked is not added again.
  if (IsSelected(entry.ID)) return Tick::Selected;
  // No image: the tick does not hold (a download is offered when the entry has a link).
  if (entry.IsoPath.empty()) {
    if (!entry.LinkDownload.empty() && offer_download) {
      offer_download(entry);
    } else if (entry.SourceFile.find("QIX_SOF") != std::string::npos) {
      ctx_.ui->Message(MessageKind::Information, "", rsisoni.Text());
    } else {
      std::string text = entry.Name + " --> ISO " + rsisona.Text() + "\r\n" + rspleaseselectyouriso.Text();
      if (ContainsIgnoringCase(entry.SourceFile, "QIX_WIN")) text += "\r\n\r\n" + rsmicrosoftsoftware.Text();
      ctx_.ui->Message(MessageKind::Information, "", text);
    }
    return Tick::NoImage;
  }
  // Persistence for live images, where the persistence dialog exists.
  if (persistence_dialog && ctx_.settings.ReadBool("USB", "Persistence", true) && entry.CreaPersistenza) {
    std::string question =
        FormatRs(rsusepers, "%s", {entry.Name}, "Do you want add persistence file to " + entry.Name + "?", &ctx_.log);
    if (ctx_.ui->Question(rsuseperst.Text(), question)) {
      persistence_dialog(entry);
      fs::path answers = ctx_.cfg() / "persistence.txt";
      std::ifstream in(answers);
      // Lines read "ID|size|overwrite": "abc|512|1" gives Persistence "512" and Overwrite true.
      // Lines for other IDs or with fewer than two bars are skipped, and the last matching line
      // wins.
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto bar1 = line.find('|');
        auto bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string::npos || line.substr(0, bar1) != entry.ID) continue;
        entry.Persistence = line.substr(bar1 + 1, bar2 - bar1 - 1);
        entry.Overwrite = line.substr(bar2 + 1) == "1";
      }
      in.close();
      std::error_code ec;
      // The answers file is removed after reading, so a later entry does not pick up these
      // answers.
      fs::remove(answers, ec);
    }
    // Shown whether or not persistence was chosen.
    ctx_.ui->Message(MessageKind::Information, "Info",
                     FormatRs(rsmsgisoselected, "%s", {entry.Name}, "ISO " + entry.Name + " selected", &ctx_.log));
  }
  // The entry joins the selection: its size counts, and the charger file keeps it for the
  // next run.
  Add(entry, true);
  return Tick::Selected;
}

void Selection::Uncheck(Software& entry) {
  // stable_partition moves every copy of the ID to the end, so each duplicate gets its bytes
  // subtracted.
  auto kept = std::stable_partition(SelectedList.begin(), SelectedList.end(),
                                    [&](const Software& s) { return s.ID != entry.ID; });
  if (kept != SelectedList.end()) {
    // Falls back to recomputing the size when the ID is not in added_.
    std::int64_t bytes = added_.count(entry.ID) ? added_[entry.ID] : ImageSize(entry) + PersistenceBytes(entry);
    for (auto clone = kept; clone != SelectedList.end(); ++clone) {
      SelectionSize -= bytes;
      if (!clone->Installed) SelectedBytes -= bytes;
    }
    SelectedList.erase(kept, SelectedList.end());
    added_.erase(entry.ID);
  }
  // Persistence is cleared and the charger entry removed even when the entry was not selected.
  entry.Persistence.clear();
  RemoveFromStateFile(ctx_, Charger(), entry);
}

Selection::Tick Selection::WinVerifyCheck(Software& entry, bool allow_messages) {
  const std::string installer = "Windows_installer_DER", pe2 = "WindowsPE_2_DER";
  // The limit applies only to these two Derivata, and only when DisableQuillon is set.
  bool limited = entry.Derivata == installer || entry.Derivata == pe2;
  if (limited && ctx_.settings.ReadBool("USB", "DisableQuillon", false)) {
    int counted = 0;
    for (const auto& other : lists_.windows) {
      if (other.ID == entry.ID) continue;
      // One other Windows entry of either kind, selected or installed, is enough to refuse.
      if ((IsSelected(other.ID) || other.Installed) && (other.Derivata == installer || other.Derivata == pe2))
        ++counted;
    }
    if (counted > 0) {
      // With allow_messages false the refusal is silent.
      if (allow_messages) {
        std::string kind = entry.Derivata == installer ? "Windows Installer/PE" : "Windows PE/Installer";
        ctx_.ui->Message(
            MessageKind::Warning, "",
            FormatRs(rsisowinlimit, "%s", {kind}, "Only one ISO of " + kind + " without Quillon", &ctx_.log));
      }
      return Tick::Refused;
    }
  }
  // Anything not refused goes through the normal tick.
  return Check(entry);
}

}  // namespace velmo
