#pragma once
// The check every folder passes before the program relies on it: only ASCII letters,
// digits and "-", ".", "/", ":", "\", "_" are allowed, and the folder must be writable.
// Shows the program's boxes and writes its log lines; true when the folder is usable.

#include <string>

namespace velmo {

struct AppContext;

bool CheckPath(AppContext& ctx, const std::string& path, const std::string& label);

}  // namespace velmo
