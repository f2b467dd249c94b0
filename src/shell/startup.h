#pragma once
// The start-up sequence and the two exits of the program, shared by the window and
// the command line. Every step logs its line of the start-up trace; a failed critical
// check shows its message and tells the caller to end (the library never exits).

#include "shell/session.h"

namespace velmo {

enum class StartupOutcome { Run, AlreadyRunning, Failed };

StartupOutcome RunStartup(Session& session);

// Exit by the close box: after the confirmation, logs the closing lines. False when the
// person says No.
bool ExitByCloseBox(Session& session);
// Exit by the Exit command: after the confirmation, also deletes the files of this run.
bool ExitByCommand(Session& session);

}  // namespace velmo
