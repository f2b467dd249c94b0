#pragma once
// The terminal this process talks to, if any: whether its standard streams are one, how
// wide standard output's is, and a short wait for what a person types.

namespace velmo {

// Whether standard input is a terminal (a person can answer a question there).
bool StandardInputIsTerminal();
// Whether standard output is a terminal (a status area may be redrawn in place).
bool StandardOutputIsTerminal();

// The width in columns of the terminal standard output is; 0 when it is none or does not
// say.
int StandardOutputColumns();

// Waits at most `timeout_ms` for standard input. True when a read would not wait (input
// is there, or its end, or an error); false when the time ran out or a signal came first.
bool WaitForStandardInput(int timeout_ms);

}  // namespace velmo
