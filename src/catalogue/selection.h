#pragma once
// The selection: which entries go on the next build, the images assigned to entries,
// and the two byte totals. Ticking, unticking, choosing, dropping and removing images,
// select all / deselect all, and saving and loading selection lists. The selection
// survives a restart through CFG/charger.xml; assignments through CFG/iso_loaded.xml.
// A row shows ticked exactly when its entry is in SelectedList.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_lists.h"

namespace velmo {

struct AppContext;

// The image-name pattern of a catalogue entry ("ubuntu-*-desktop-amd64.iso"): the first
// piece begins the name (ASCII case ignored unless the pattern begins with "*"), every
// further piece follows in order with exact case; the end is not anchored.
bool MatchesNamePattern(const std::string& pattern, const std::string& name);

class Selection {
 public:
  Selection(AppContext& ctx, CatalogueLists& lists);

  SoftwareList SelectedList;
  std::int64_t SelectionSize = 0;  // bytes needed in the temporary folder
  std::int64_t SelectedBytes = 0;  // bytes needed on the target

  // Operations of other parts of the program, plugged in where they exist.
  std::function<void(Software&)> offer_download;                   // the download offer
  std::function<void(Software&)> persistence_dialog;               // leaves CFG/persistence.txt
  std::function<std::int64_t()> personal_files_size;               // the Extra personal files
  std::function<std::optional<std::int64_t>()> target_free_space;  // the chosen drive's

  enum class Tick { Selected, NoImage, Refused };

  // ItemChecked for a tick / an untick.
  Tick Check(Software& entry);
  void Uncheck(Software& entry);
  // The Windows page's tick: at most one installer or second-kind PE without quillon.
  Tick WinVerifyCheck(Software& entry, bool allow_messages);
  bool IsSelected(const std::string& id) const;

  std::int64_t BaseSize() const;
  // SpazioISO: the caption and its colour (green, red, or default with no drive).
  std::string SpaceText() const;
  enum class Colour { Default, Green, Red };
  Colour SpaceColour() const;
  // Selected entries per page: Antivirus, Utility, Linux, Windows, Extra, Useful software.
  std::vector<int> CountsByPage() const;

  // setISOfolder: the file dialog, then AssignImage. False when nothing changed.
  bool ChooseImage(Software& entry);
  // setISOfolder after the dialog: the name-pattern question, the question for a file
  // 7-Zip cannot read as a disc or disk image, the assignment, ISO-Name.ini.
  bool AssignImage(Software& entry, const std::string& path);
  // "Remove ISO Path" of a row's pop-up menu: the entry forgets its image, in
  // iso_loaded.xml too.
  void RemoveImage(Software& entry);
  // Files dropped on the window: each goes to the first Antivirus/Utility/Linux/Windows
  // entry whose pattern matches, after the question (and the one for a file 7-Zip
  // cannot read as an image).
  void DropFiles(const std::vector<std::string>& files);

  void SelectAll();
  void DeselectAll();
  bool SaveList(const std::filesystem::path& file);
  void LoadList(const std::filesystem::path& file);
  // Restores a selection from a charger.xml-layout file.
  void LoadCharger(const std::filesystem::path& file);

  // The image file's size, 0 when it is missing.
  static std::int64_t ImageSize(const Software& entry);

 private:
  std::filesystem::path Charger() const;
  void Add(Software& entry, bool record);
  // True unless `path` is a file 7-Zip cannot read as a disc or disk image and the person
  // answers No to the question (useful software, being programs, is not asked about).
  bool ConfirmImageFile(const Software& entry, const std::string& path);
  void UntickAll();

  AppContext& ctx_;
  CatalogueLists& lists_;
  // What each selected entry added, so that an untick takes away exactly that even when
  // the image changed on disk in between.
  std::map<std::string, std::int64_t> added_;
};

}  // namespace velmo
