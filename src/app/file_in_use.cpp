/*
 * Decides whether a file is usable now: it offers to clear a read-only state, then asks the
 * platform whether the file is held open.
 */
#include "app/file_in_use.h"

#include "app/context.h"
#include "platform/files.h"
#include "platform/open_files.h"

namespace velmo {

namespace fs = std::filesystem;

bool IsFileInUse(AppContext& ctx, const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  if (!IsFileWritable(path)) {
    std::string question =
        path.filename().string() + " is a READ-ONLY file." + "\r\n" + "Do you wish to clear the READ-ONLY flag???";
    // Declining leaves the file read-only, which counts as in use.
    if (!ctx.ui->Question(kProgramTitle, question)) return true;
    // Only the write bit changes; the other permission bits stay as they were.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    // A failed change is only logged; the open-file check below still decides.
    if (ec) ctx.log.WriteLog("READ-ONLY flag not cleared on " + path.string() + ": " + ec.message());
  }
  return CheckFileUse(path) != FileUse::Free;
}

}  // namespace velmo
