#pragma once
// `IsFileInUse(path)`: whether a file is unusable for now.
//
//   1. A read-only file (no write permission for its owner) brings the question
//      "<name> is a READ-ONLY file.\r\nDo you wish to clear the READ-ONLY flag???";
//      No counts as in use. Yes gives the owner write permission again.
//   2. The file is in use while another descriptor is open on it (see
//      platform/open_files.h), or when it cannot be opened at all.
// A file that does not exist is not in use (callers poll this while they wait for a
// file to be free, and a file that is gone will never be).

#include <filesystem>

namespace velmo {

struct AppContext;

bool IsFileInUse(AppContext& ctx, const std::filesystem::path& path);

}  // namespace velmo
