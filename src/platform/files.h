#pragma once
// Small file helpers the rest of the program relies on.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// How a write ended: done, or the reason it failed ("cannot create
// /x/CFG/VELMO.ini.tmp...: Permission denied").
struct WriteOutcome {
  std::string error;
  bool ok() const { return error.empty(); }
  // Callers that only need the flag test the outcome itself.
  operator bool() const { return ok(); }  // NOLINT(google-explicit-constructor)
};

struct AtomicWriteOptions {
  // Create missing parent folders; when false a missing folder is a failure.
  bool create_parents = true;
  // The new file's permission bits; -1 keeps those of the file it replaces (a new file
  // gets 0666 less the umask).
  int mode = -1;
};

// The one writer of whole files (settings, state files, inventories, menus): the content
// goes to a unique temporary name in the same folder, is flushed to the disk, the close
// is checked, the temporary file is renamed over `file` and the folder is flushed, so a
// crash leaves either the old file or the new one, never half of one. On failure the
// temporary file is gone and `file` is as it was.
// Under an UnflushedFolder nothing is flushed (see there).
WriteOutcome WriteFileAtomically(const std::filesystem::path& file, std::string_view content,
                                 const AtomicWriteOptions& options = {});
// A folder whose files a crash throws away (a scratch folder, the temporary folder of a
// build that copies it to the medium afterwards): while an object of this kind names it,
// WriteFileAtomically still writes under a temporary name and renames, but flushes
// neither the file nor the folder to the disk. Nothing there is read after a crash, and
// the copies made from it are flushed where they land; a flush costs a commit of the
// file system's journal, dozens in a build. Folders may nest and be named more than once.
class UnflushedFolder {
 public:
  explicit UnflushedFolder(const std::filesystem::path& folder);
  ~UnflushedFolder();
  UnflushedFolder(const UnflushedFolder&) = delete;
  UnflushedFolder& operator=(const UnflushedFolder&) = delete;

 private:
  std::filesystem::path folder_;
};
// Whether `file` lies under a folder an UnflushedFolder names now.
bool IsUnflushed(const std::filesystem::path& file);

// A name for a temporary file beside `file` that no other file has yet
// (".velmo.iso.tmp1234-0" beside "velmo.iso").
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& file);
// Flushes `temp` to the disk, renames it over `file` and flushes the folder.
WriteOutcome MoveIntoPlace(const std::filesystem::path& temp, const std::filesystem::path& file);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& file);
// A folder is writable when a file "tstperm" can be created in it, written with
// "WriteTest" and deleted; a folder that does not exist is not writable.
bool IsFolderWritable(const std::filesystem::path& folder);
// A file is writable when the owner's write permission bit is set (the read-only
// attribute's counterpart); readable when it exists and can be opened for reading.
bool IsFileWritable(const std::filesystem::path& file);
bool IsFileReadable(const std::filesystem::path& file);
// Whether this process's user may open `path` for reading (and, with `write`, for
// writing), as its permissions and ACLs say; the file itself is not opened.
bool MayOpen(const std::filesystem::path& path, bool write);

// Why `file` may not be written as an output the person named: a symbolic link, a
// device or anything else that is not a regular file, or a missing parent folder ("" when
// it may be written). A missing file is fine.
std::string OutputRefusal(const std::filesystem::path& file);
// Why no new file can be made in `folder` ("" when one can): a file is created there
// under a name of its own and removed again, so what decides is the file system, not
// the permission bits (a read-only mount refuses root too).
std::string FolderWriteRefusal(const std::filesystem::path& folder);

}  // namespace velmo
