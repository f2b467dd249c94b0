#pragma once
// `RunBatch(command, style)`: runs one command for the format, persistence and
// temporary-folder code. The Windows program wrote the command into run.bat and started
// it through cmd.exe; here the program runs directly with its argument vector (no
// shell, no batch file), in the program's working directory.
//
//   Hidden         started and not waited for; the call returns after `pause_ms` (200 ms,
//                  300 ms in the format and build uses), so the command has begun.
//   Visible        waited for; its output goes to this program's own terminal.
//   VisibleMinimised  the same (a terminal has no minimised window).

#include <string>
#include <vector>

namespace velmo {

struct AppContext;

enum class BatchStyle { Hidden, Visible, VisibleMinimised };

// True when the command started (and, for the visible styles, has ended).
bool RunBatch(AppContext& ctx, const std::vector<std::string>& argv, BatchStyle style, int pause_ms = 200);

}  // namespace velmo
