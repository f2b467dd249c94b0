#pragma once
// Whether some process holds a file open: the Linux counterpart of "the file cannot
// be opened with no sharing".
//
// The question goes first to the kernel as a write lease (fcntl F_SETLEASE F_WRLCK),
// which is granted only while no other descriptor is open on the file, this process's
// own included, and is released at once. A lease needs the file's owner (or
// CAP_LEASE) and a file system that supports it; otherwise the descriptors listed in
// /proc/*/fd are compared with the file (processes this user may not look into are
// not seen).

#include <filesystem>

namespace velmo {

enum class FileUse {
  Free,        // nobody else has it open
  InUse,       // another descriptor is open on it
  CannotOpen,  // it cannot be opened for reading (missing, no permission ...)
};

FileUse CheckFileUse(const std::filesystem::path& file);

// The /proc/*/fd scan on its own: how many descriptors of any process are open on the
// file (the same device and inode), not counting `except_fd` of this process.
int CountOpenDescriptors(const std::filesystem::path& file, int except_fd = -1);

}  // namespace velmo
