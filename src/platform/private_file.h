#pragma once
// Files that hold a secret: readable and writable by their owner only.

#include <filesystem>
#include <string>

namespace velmo {

// Writes `content` to a temporary name beside `file`, created with mode 0600 before a
// byte is written (so the secret is never readable by others, not even for a moment),
// and renames it over `file`. Creates missing parent folders. False on failure.
bool WritePrivateFileAtomically(const std::filesystem::path& file, const std::string& content);

// True when `file` exists and neither its group nor others may read or write it.
bool IsPrivateFile(const std::filesystem::path& file);

}  // namespace velmo
