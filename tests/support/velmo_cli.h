#pragma once
// The built velmo-cli run on a program folder, as a person would run it from a terminal.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace velmo {

// Runs `program` (the built velmo-cli unless given) with "--home home" and `args`.
ProcessResult RunVelmoCli(const std::filesystem::path& home, std::vector<std::string> args,
                          LaunchMode mode = LaunchMode::ReadHidden, const std::filesystem::path& program = {});

}  // namespace velmo
