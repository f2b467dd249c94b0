#pragma once
// "Delete temporary files" (the menu command `MenuFileDeleteTempClick`): empties
// TempFolder (with a forced delete of the folder, re-created afterwards, when plain
// deletion left something behind) and deletes the unfinished downloads ("*.temp", any
// case) in IsoFolder. When TempFolder still holds files at the end, the person is told
// "Error deleting folder!\r\nAccess is Denied!" with the folder, and the log gets
// "Error removing " + folder.

#include <filesystem>
#include <vector>

namespace velmo {

struct AppContext;

struct DeleteTempOutcome {
  bool temp_emptied = true;                              // TempFolder holds nothing now
  std::vector<std::filesystem::path> downloads_deleted;  // the "*.temp" files removed
};

DeleteTempOutcome DeleteTemporaryFiles(AppContext& ctx);

}  // namespace velmo
