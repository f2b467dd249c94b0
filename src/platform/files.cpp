/*
 * File helpers for writing, reading and checking paths. WriteFileAtomically writes a uniquely
 * named temporary beside the target, flushes it, renames it over the target and flushes the
 * folder. For files below a folder registered through UnflushedFolder, both flushes are skipped
 * while that object lives; the registered folders sit in one list shared under a mutex.
 * TemporaryNameBeside and MoveIntoPlace split the same write-then-rename pattern for callers that
 * write the temporary themselves. The remaining functions report whether a path can be read,
 * written or used as output, as a bool or a reason string.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace velmo {

namespace fs = std::filesystem;

namespace {

// For example, ("cannot write", "/a/b", ENOENT) gives "cannot write /a/b: " followed by the
// system's text for ENOENT.
std::string Reason(const std::string& what, const fs::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

// Any error other than EINTR returns false and leaves errno for the caller's Reason.
bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Flushes the folder's entries (the rename) to the disk. File systems that cannot flush
// a folder say EINVAL; there is nothing more to do on them.
int SyncFolder(const fs::path& folder) {
  // An empty folder comes from a bare file name and means the current directory.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

// The folders UnflushedFolder names, lexically normal and absolute.
std::mutex unflushed_mutex;
std::vector<fs::path> unflushed_folders;

fs::path Normalised(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  // When absolute fails, the path as given is normalised instead. For example, "/tmp/a/../b"
  // becomes "/tmp/b".
  return (ec ? path : absolute).lexically_normal();
}

}  // namespace

// The folder is stored normalised, so that IsUnflushed matches it however the caller spelled the
// path.
UnflushedFolder::UnflushedFolder(const fs::path& folder) : folder_(Normalised(folder)) {
  std::lock_guard lock(unflushed_mutex);
  unflushed_folders.push_back(folder_);
}

UnflushedFolder::~UnflushedFolder() {
  std::lock_guard lock(unflushed_mutex);
  // Only one matching entry is erased. Two objects for the same folder keep it registered until
  // both are gone.
  for (auto it = unflushed_folders.begin(); it != unflushed_folders.end(); ++it) {
    if (*it == folder_) {
      unflushed_folders.erase(it);
      break;
    }
  }
}

bool IsUnflushed(const fs::path& file) {
  {
    std::lock_guard lock(unflushed_mutex);
    // With nothing registered, this returns before paying for Normalised. The lock is released
    // while the path is normalised.
    if (unflushed_folders.empty()) return false;
  }
  const fs::path normal = Normalised(file);
  std::lock_guard lock(unflushed_mutex);
  for (const fs::path& folder : unflushed_folders) {
    // Component by component, so that "/tmp/a" does not hold "/tmp/ab/x".
    auto f = folder.begin(), n = normal.begin();
    for (; f != folder.end() && n != normal.end() && !f->empty() && *f == *n; ++f, ++n) {
    }
    // A trailing separator leaves one empty component at the folder's end.
    if (f != folder.end() && f->empty() && std::next(f) == folder.end()) f = folder.end();
    // The file must lie strictly below the folder; the folder itself does not count. For example,
    // folder /tmp/a holds /tmp/a/x, but for /tmp/ab/x the walk stops at "ab" and nothing is
    // returned for it.
    if (f == folder.end() && n != normal.end()) return true;
  }
  return false;
}

WriteOutcome WriteFileAtomically(const fs::path& file, std::string_view content, const AtomicWriteOptions& options) {
  // The counter is shared by every call and thread, so temporary names from this process differ.
  static std::atomic<unsigned> counter{0};
  const fs::path folder = file.parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    if (!options.create_parents) return {Reason("cannot write", file, ENOENT)};
    fs::create_directories(folder, ec);
    if (ec) return {"cannot create " + folder.string() + ": " + ec.message()};
  }
  // The replaced file's permission bits, unless the caller names them.
  mode_t mode = 0666;
  bool keep_mode = false;
  // An explicit mode wins. Otherwise the mode of an existing regular file is kept. Otherwise 0666
  // goes to open and the umask applies to it.
  if (options.mode >= 0) {
    mode = static_cast<mode_t>(options.mode);
    keep_mode = true;
  } else if (struct stat st; ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
    keep_mode = true;
  }

  fs::path temp;
  int fd = -1;
  // Up to 100 names are tried, and only EEXIST moves on to the next one; any other error stops at
  // once.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = file;
    temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL and O_NOFOLLOW never reuse an existing file or link. A kept mode is created as 0600
    // and set exactly by fchmod below, unaffected by the umask; for example, a 0755 file stays
    // 0755.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keep_mode ? 0600 : mode);
    if (fd < 0 && errno != EEXIST) return {Reason("cannot create", temp, errno)};
  }
  if (fd < 0) return {Reason("cannot create", temp, EEXIST)};

  // This is decided once, and it governs both the file's fsync and the folder's flush.
  const bool flush = !IsUnflushed(file);
  std::string error;
  if (keep_mode && ::fchmod(fd, mode) != 0)
    error = Reason("cannot set the mode of", temp, errno);
  else if (!WriteAll(fd, content))
    error = Reason("cannot write", temp, errno);
  else if (flush && ::fsync(fd) != 0)
    error = Reason("cannot flush", temp, errno);
  // A close error is reported only when nothing earlier failed.
  if (::close(fd) != 0 && error.empty()) error = Reason("cannot close", temp, errno);
  if (error.empty() && ::rename(temp.c_str(), file.c_str()) != 0) error = Reason("cannot rename over", file, errno);
  // On any failure the temporary is unlinked, and the target keeps its old content.
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return {error};
  }
  if (!flush) return {};
  if (int sync_error = SyncFolder(folder)) return {Reason("cannot flush the folder", folder, sync_error)};
  return {};
}

fs::path TemporaryNameBeside(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  for (;;) {
    fs::path temp = file.parent_path() / ("." + file.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                                          std::to_string(counter++));
    // symlink_status makes a dangling link count as taken. The loop has no limit and ends at the
    // first free name.
    if (!fs::exists(fs::symlink_status(temp, ec))) return temp;
  }
}

// The temporary is flushed before the rename and the folder after it, as in WriteFileAtomically
// but with no UnflushedFolder check.
WriteOutcome MoveIntoPlace(const fs::path& temp, const fs::path& file) {
  int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {Reason("cannot open", temp, errno)};
  int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (error) return {Reason("cannot flush", temp, error)};
  if (::rename(temp.c_str(), file.c_str()) != 0) return {Reason("cannot rename over", file, errno)};
  if (int sync_error = SyncFolder(file.parent_path()))
    return {Reason("cannot flush the folder", file.parent_path(), sync_error)};
  return {};
}

std::optional<std::string> ReadFile(const fs::path& file) {
  // Read straight into a string of the file's size: a catalogue of some megabytes is
  // read at every start, and a stream copy costs several passes over it.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  // Files that are not regular start from size 0, and the buffer then grows as it fills.
  size_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  text.resize(size + 1);  // one byte more, to see the end in the same pass
  size_t done = 0;
  for (;;) {
    // For example, for a 10-byte file the buffer is 11 bytes: the first read returns 10 and the
    // second returns 0, so done is 10. A file that grew since fstat triggers doubling.
    if (done == text.size()) text.resize(text.size() * 2 + 4096);
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or a folder or an error: what was read so far
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(done);
  // A read error partway through still returns the text read so far. Only a failed open gives
  // nullopt.
  return text;
}

bool IsFolderWritable(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  // A file already named tstperm in the folder is overwritten and then removed.
  fs::path probe = folder / "tstperm";
  bool written = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (out) {
      out << "WriteTest";
      out.flush();
      // Success needs the open, the write and the flush to succeed; the file is removed either
      // way.
      written = static_cast<bool>(out);
    }
  }
  fs::remove(probe, ec);
  return written;
}

bool IsFileWritable(const fs::path& file) {
  std::error_code ec;
  auto status = fs::status(file, ec);
  if (ec) return false;
  // Only the owner's write bit is looked at, whoever runs the process.
  return (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

bool IsFileReadable(const fs::path& file) {
  // Readable means an ifstream could open the file.
  std::ifstream in(file, std::ios::binary);
  return static_cast<bool>(in);
}

std::string OutputRefusal(const fs::path& file) {
  struct stat st;
  // lstat reports a link as a link rather than following it. An empty result means the path is
  // acceptable: an existing regular file, or a missing file in an existing folder.
  if (::lstat(file.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return file.string() + " is a symbolic link";
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) return file.string() + " is a device";
    if (!S_ISREG(st.st_mode)) return file.string() + " is not a regular file";
    return {};
  }
  // A missing file is acceptable; any other lstat error is refused with its reason.
  if (errno != ENOENT) return Reason("cannot reach", file, errno);
  const fs::path folder = file.parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec)) return "folder " + folder.string() + " does not exist";
  return {};
}

std::string FolderWriteRefusal(const fs::path& folder) {
  // The probe is a hidden, uniquely named file beside folder/"write-test". It is created
  // exclusively and removed at once, and an empty string means the write succeeded.
  const fs::path probe = TemporaryNameBeside(folder / "write-test");
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Reason("cannot write in", folder, errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

// access checks against the process's real user and group, not its effective ones.
bool MayOpen(const fs::path& path, bool write) { return ::access(path.c_str(), write ? (R_OK | W_OK) : R_OK) == 0; }

}  // namespace velmo
