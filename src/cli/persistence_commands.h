#pragma once
// velmo-cli's persistence: "select ID --persistence SIZE_MB [--overwrite]" gives the
// entry a persistence file of that size, and "format-persistence ID --target|--image"
// formats the one an entry has on a stick again.

#include <CLI/CLI.hpp>

namespace velmo {
struct Session;
struct Software;
}  // namespace velmo

namespace velmo::cli {

void AddPersistenceOptions(CLI::App* select, int& size_mb, bool& overwrite);
// Ticks `entry` as the window does after "Yes" to the persistence question and "Save" in
// the size dialog. An exit code.
int SelectWithPersistence(Session& session, Software& entry, int size_mb, bool overwrite);

}  // namespace velmo::cli
