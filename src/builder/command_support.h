#pragma once
// What every rule command shares: the "error.log" line of a missing input, rule paths
// resolved under a base (a refused path writes its own line), the wait for a file that
// another program still holds, and the options of a tool run.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace velmo {

class BuildJob;
class ResourceString;

// Whether an error.log line means the entry did not get what its rule wanted. Removing
// something that is not there leaves the wanted state: that line is only a note.
enum class EntryEffect { Fails, Note };

// Writes the resource string, filled with `shown`, as one line of folder/"error.log",
// when its (translated) format passes CheckFormat with one "%s"; unless `effect` is
// Note, the entry being installed fails with that line as its reason.
void WriteErrorLine(BuildJob& th, const std::filesystem::path& folder, const ResourceString& format,
                    const std::string& shown, EntryEffect effect = EntryEffect::Fails);

// The native path of a rule path under `base`; when the path would leave the base, a
// "refused" line goes into the build base's error.log and the daily log, and nothing is
// returned.
std::optional<std::filesystem::path> ResolveIn(BuildJob& th, const std::filesystem::path& base, std::string_view text);

// A file is busy while another descriptor is open on it (it cannot be had exclusively).
// A file that does not exist, or that cannot be opened at all, is not busy: waiting
// would not change that.
bool IsFileBusy(const std::filesystem::path& file);

// Waits, in steps of `step_ms`, until `file` is free. A read-only file is first offered
// to the person for clearing the flag; when they decline, the wait ends (the command
// goes on and the file stays as it is). A file that never becomes free keeps the
// command waiting.
void WaitForFreeFile(BuildJob& th, const std::filesystem::path& file, int step_ms);

// Creates `folder` and every missing level above it; false when it is not a folder after.
bool MakeFolders(const std::filesystem::path& folder);

// The options of one tool run (designated initializers would leave the callbacks
// unnamed); `mtools` adds MTOOLS_SKIP_CHECK=1: mtools refuses a FAT whose geometry looks
// odd to it, and the volumes and images here are ours to trust.
ProcessOptions ToolOptions(LaunchMode mode, bool mtools = false, std::filesystem::path dir = {}, int timeout_ms = 0);

}  // namespace velmo
