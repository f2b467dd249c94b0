#pragma once
// Small file helpers the rest of the program relies on.

#include <filesystem>
#include <optional>
#include <string>

namespace velmo {

// Writes `content` to a temporary name beside `file` and renames it over `file`, so a
// crash never leaves half a file. Creates missing parent folders. False on failure.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& content);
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
// A new, empty folder only this user can enter, under the system's folder for
// temporary files, named `prefix` plus a unique suffix; empty when it cannot be made.
std::filesystem::path MakeTempFolder(const std::string& prefix);

}  // namespace velmo
