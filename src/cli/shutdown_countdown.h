#pragma once
// The shutdown countdown of the build commands' --shutdown, on the terminal: "Shutdown
// the system?" and "Time remaining: N" each second from 10; at 0 the computer is powered
// off (ShutdownNow). Ctrl+C during the countdown cancels it (no shutdown).

namespace velmo {
struct AppContext;
}

namespace velmo::cli {

// True when the power-off command was run.
bool ShutdownCountdownOnTerminal(AppContext& ctx);

}  // namespace velmo::cli
