#pragma once
// The update post-processing: puts a checked, staged update archive in place.
//
// Layout of an update archive (folders at its root):
//   QIX/        catalogue files, copied into CFG/ (QIX.xml is the date marker)
//   languages/  translations, copied into languages/
//   VELMO_1/    members of the tools archive; "name.ex3" becomes "name.exe"
//   regole/     ".ini" message files (shown), ".inc" notes (lines to the report),
//               ".xml" (dropped) and other files, copied into the program folder
//   anything else lands in CFG/ at its path, as unpacking into CFG/ would put it.
//
// All new files are first written beside their destination under a temporary name
// (the tools archive is rebuilt as a copy); only when every one is written are they
// renamed over the old ones. A failure before that removes the temporary files and
// leaves the program as it was.
//
// An installed program (app/folder_layout.h) takes the catalogue and the other files
// into the user's folders; its languages/ and VELMO_1/ parts are left out (logged): the
// package brings those.

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

struct AppContext;

inline constexpr const char* kUpdateCatalogueFolder = "QIX";

struct UpdateApplied {
  bool ok = false;
  std::string reason;      // why nothing was applied
  bool catalogue = false;  // catalogue files were replaced
  bool derivates = false;  // QIX_DER.xml among them
  bool languages = false;
  bool tools = false;
  std::vector<std::filesystem::path> written;  // every file replaced or added
};

UpdateApplied ApplyStagedUpdate(AppContext& ctx, const std::filesystem::path& stage);

// The message files of an update: each ".ini" under regole/ shown through the port
// (ShowMessage, MessageDlg, StatusBarPanels, ReportEdit; "@crlf" is a line break).
void ShowUpdateMessageFile(AppContext& ctx, const std::filesystem::path& ini);

// "@crlf" replaced by CR LF.
std::string ExpandCrlf(std::string text);

}  // namespace velmo
