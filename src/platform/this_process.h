#pragma once
// This process and the machine it runs on: who runs it, where its program lies, and the
// system's name for the log. (Whether a person sits at its terminal: platform/terminal.h.)

#include <filesystem>
#include <string>

namespace velmo {

// The name of the user this process runs as (its number when it has no name).
std::string CurrentUserName();
bool RunningAsRoot();

// The folder of the running executable; empty when the system does not say.
std::filesystem::path ExecutableFolder();

// The home folder of this process's user account, as the user database says (whatever
// HOME holds); empty when it does not say.
std::filesystem::path AccountHomeFolder();

// "OS Version: " text for the log: the system's name and " x64" or " x32".
std::string OperatingSystemName();

}  // namespace velmo
