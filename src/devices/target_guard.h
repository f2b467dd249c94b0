#pragma once
// The checks every command on the target passes before it touches anything: a volume
// is chosen and still there, a fresh discovery still offers that unit, and this process
// may write what the command writes.

#include <optional>

#include "devices/target_commands.h"

namespace velmo {

// Fills `volume` with the freshly discovered record; returns the result to end with when
// a check fails (after telling the person). `write_disk`: the command also writes the
// whole disk (the MBR).
std::optional<CommandResult> GuardTarget(AppContext& ctx, DeviceSession& session, bool write_disk, USB_info& volume);

}  // namespace velmo
