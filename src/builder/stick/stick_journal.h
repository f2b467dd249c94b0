#pragma once
// The journal that makes a build on a stick all or nothing. Before the build writes
// anything to the stick it records there which files the stick held (state "files");
// the entries' files, the boot files and the final copy follow; then the journal names
// the entries the build adds and keeps a copy of the old reference counts (state
// "commit"); the inventory files are renamed into place, software.xml last (the commit
// point); the menus are written from the new inventory; the journal goes.
//
// A build killed (or a stick pulled) at any moment thus leaves a journal behind, and
// the next command that opens the stick puts it in order (RecoverStick):
// - before the commit point: every file the stick did not hold is removed and the old
//   reference counts come back, so the stick is as it was;
// - after it: the inventory lists the new entries, whose files are complete, and the
//   menus are written again from it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

class TargetVolume;

inline constexpr const char* kJournalFile = "VELMO/velmo.jnl";
inline constexpr const char* kJournalUninstallCopy = "VELMO/_uninstall.jnl";

struct StickJournal {
  std::string state = "files";      // "files" or "commit"
  std::vector<std::string> ids;     // the entries the build adds (state "commit")
  bool had_uninstall = false;       // VELMO/_uninstall existed; its copy is kJournalUninstallCopy
  std::vector<std::string> before;  // the files of the stick before the build (relative)
};

std::string FormatJournal(const StickJournal& journal);
// Nothing when the text is not a whole journal (its last line must be "end").
std::optional<StickJournal> ParseJournal(const std::string& text);

// Writes the journal with the stick's present files. `scratch` is a local folder for
// the file on its way. False with `error`.
bool BeginJournal(TargetVolume& volume, const std::filesystem::path& scratch, std::string& error);
// Moves the journal to "commit" with the entries the build adds, after a copy of the
// present reference counts.
bool MarkJournalCommit(TargetVolume& volume, const std::filesystem::path& scratch, const std::vector<std::string>& ids,
                       std::string& error);
// Removes the journal and its copy: the build is complete.
bool EndJournal(TargetVolume& volume);

enum class RecoveryKind { Nothing, RolledBack, RolledForward, Failed };

struct Recovery {
  RecoveryKind kind = RecoveryKind::Nothing;
  std::string message;  // a report line when something was done (or failed)
};

// Puts a stick with a journal in order (see above). `rebuild_menus` writes the menus
// from the stick's inventory (after the commit point); it returns false when it could
// not. `scratch` is a local folder for files on their way.
Recovery RecoverStick(TargetVolume& volume, const std::filesystem::path& scratch,
                      const std::function<bool()>& rebuild_menus);

}  // namespace velmo
