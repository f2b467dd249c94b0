/*
 * Writes, parses and acts on the stick journal, a line-based text file with a header, a state,
 * ids, earlier paths and a final "end". A build calls BeginJournal, MarkJournalCommit and
 * EndJournal in that order with one scratch folder: MarkJournalCommit rereads the local velmo.jnl
 * that BeginJournal left there, not the stick's copy. RecoverStick reads the stick's journal and
 * either finishes a build that passed its commit point or removes everything the stick did not
 * hold before. Path comparisons ignore case, as FAT look-ups do.
 */
#include "builder/stick/stick_journal.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "app/ascii_text.h"
#include "builder/stick/inventory.h"
#include "builder/stick/target_volume.h"
#include "platform/files.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "VELMO journal 1";

// The journal, its reference-count copy and their ".tmp" names are never listed as earlier files
// nor removed by a rollback.
bool IsJournalFile(const std::string& relative) {
  return EqualsNoCase(relative, kJournalFile) || EqualsNoCase(relative, kJournalUninstallCopy) ||
         EqualsNoCase(relative, std::string(kJournalFile) + ".tmp") ||
         EqualsNoCase(relative, std::string(kJournalUninstallCopy) + ".tmp");
}

// The text is written locally first, then sent through a ".tmp" name and renamed, so the stick
// holds either the old journal or the new one.
bool WriteJournal(TargetVolume& volume, const fs::path& scratch, const StickJournal& journal, std::string& error) {
  fs::path local = scratch / "velmo.jnl";
  if (!WriteFileAtomically(local, FormatJournal(journal))) {
    error = "cannot write " + local.string();
    return false;
  }
  if (volume.MakeFolder("VELMO") && volume.PutFileWhole(local, kJournalFile)) return true;
  error = "cannot write the journal to " + volume.Name() + ": " + volume.error();
  return false;
}

std::string Key(const std::string& relative) { return LowerAscii(relative); }

}  // namespace

// Example: "VELMO journal 1", "state commit", "had-uninstall 1", "id abc", "was
// VELMO/software.xml", "was VELMO/", "end", one per line.
std::string FormatJournal(const StickJournal& journal) {
  std::ostringstream out;
  out << kHeader << "\n";
  out << "state " << journal.state << "\n";
  out << "had-uninstall " << (journal.had_uninstall ? 1 : 0) << "\n";
  for (const auto& id : journal.ids) out << "id " << id << "\n";
  for (const auto& path : journal.before) out << "was " << path << "\n";
  out << "end\n";
  return out.str();
}

// A missing header or "end", an unknown line, a line after "end" or a state other than "files" or
// "commit" gives nothing; a repeated state line keeps its last value.
std::optional<StickJournal> ParseJournal(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return std::nullopt;
  StickJournal journal;
  bool ended = false;
  while (std::getline(in, line)) {
    if (ended) return std::nullopt;
    if (line == "end") {
      ended = true;
    } else if (line.rfind("state ", 0) == 0) {
      journal.state = line.substr(6);
    } else if (line.rfind("had-uninstall ", 0) == 0) {
      journal.had_uninstall = line.substr(14) == "1";
    } else if (line.rfind("id ", 0) == 0) {
      journal.ids.push_back(line.substr(3));
    } else if (line.rfind("was ", 0) == 0) {
      journal.before.push_back(line.substr(4));
    } else {
      return std::nullopt;
    }
  }
  if (!ended || (journal.state != "files" && journal.state != "commit")) return std::nullopt;
  return journal;
}

bool BeginJournal(TargetVolume& volume, const fs::path& scratch, std::string& error) {
  StickJournal journal;
  for (const auto& file : volume.FilesUnder(""))
    if (!IsJournalFile(file)) journal.before.push_back(file);
  // Folders carry a trailing "/", so a folder and a file of one name stay distinct in the list.
  for (const auto& folder : volume.FoldersUnder("")) journal.before.push_back(folder + "/");
  return WriteJournal(volume, scratch, journal, error);
}

bool MarkJournalCommit(TargetVolume& volume, const fs::path& scratch, const std::vector<std::string>& ids,
                       std::string& error) {
  fs::path local = scratch / "velmo.jnl";
  auto text = ReadFile(local);
  auto journal = text ? ParseJournal(*text) : std::nullopt;
  if (!journal) {
    error = "the journal of this build is gone from " + local.string();
    return false;
  }
  // The copy goes to the stick before the journal says "commit", so a commit journal with
  // had_uninstall set has its copy there.
  journal->had_uninstall = volume.Type(kInventoryFiles[0]) == EntryType::File;
  if (journal->had_uninstall) {
    fs::path copy = scratch / "_uninstall.jnl";
    if (!volume.GetFile(kInventoryFiles[0], copy) || !volume.PutFileWhole(copy, kJournalUninstallCopy)) {
      error = "cannot keep a copy of the reference counts on " + volume.Name() + ": " + volume.error();
      return false;
    }
  }
  journal->state = "commit";
  journal->ids = ids;
  return WriteJournal(volume, scratch, *journal, error);
}

bool EndJournal(TargetVolume& volume) {
  bool ok = true;
  for (const char* file : {kJournalFile, kJournalUninstallCopy})
    if (volume.Type(file) == EntryType::File) ok = volume.RemoveFile(file) && ok;
  return ok;
}

Recovery RecoverStick(TargetVolume& volume, const fs::path& scratch, const std::function<bool()>& rebuild_menus) {
  Recovery recovery;
  // Without a journal the stick is left as it is, apart from a leftover ".tmp" of one.
  if (volume.Type(kJournalFile) != EntryType::File) {
    // A journal that never got its name (killed while it was written) leaves only its
    // temporary file, before anything else was written.
    std::string temporary = std::string(kJournalFile) + ".tmp";
    if (volume.Type(temporary) == EntryType::File) volume.RemoveFile(temporary);
    return recovery;
  }
  fs::path local = scratch / "found.jnl";
  std::error_code ec;
  fs::remove(local, ec);
  auto text = volume.GetFile(kJournalFile, local) ? ReadFile(local) : std::nullopt;
  auto journal = text ? ParseJournal(*text) : std::nullopt;
  // An unreadable journal changes nothing on the stick and is reported as Failed.
  if (!journal) {
    recovery.kind = RecoveryKind::Failed;
    recovery.message = "The journal of an unfinished build on " + volume.Name() +
                       " cannot be read: the stick was left as it is (" + std::string(kJournalFile) + ")";
    return recovery;
  }

  if (journal->state == "commit") {
    fs::path inventory_root = scratch / "found";
    fs::remove_all(inventory_root, ec);
    fs::create_directories(inventory_root / "VELMO", ec);
    std::vector<std::string> installed;
    if (volume.GetFile(kInventoryFiles[1], inventory_root / kInventoryFiles[1]))
      installed = ReadInstalledIds(inventory_root);
    // Committed only when every listed id is in the stick's software.xml; with no ids all_of is
    // true, so such a journal rolls forward. If software.xml cannot be fetched, the list is empty.
    bool committed = std::all_of(journal->ids.begin(), journal->ids.end(), [&](const std::string& id) {
      return std::find(installed.begin(), installed.end(), id) != installed.end();
    });
    if (committed) {
      // The copy is rewritten from the fetched software.xml so the pair matches; every step runs
      // even after a failure.
      bool ok = volume.PutFileWhole(inventory_root / kInventoryFiles[1], kInventoryFiles[2]);
      ok = rebuild_menus() && ok;
      ok = EndJournal(volume) && ok;
      recovery.kind = ok ? RecoveryKind::RolledForward : RecoveryKind::Failed;
      recovery.message =
          ok ? "An unfinished build on " + volume.Name() + " had written its inventory: its menus were written again"
             : "An unfinished build on " + volume.Name() +
                   " had written its inventory, but its menus could not be written again: " + volume.error();
      return recovery;
    }
  }

  // Before the commit point: back to the files the stick held.
  std::set<std::string> before;
  for (const auto& path : journal->before) before.insert(Key(path));
  bool ok = true;
  int removed = 0;
  for (const auto& file : volume.FilesUnder("")) {
    if (IsJournalFile(file) || before.count(Key(file))) continue;
    if (volume.RemoveFile(file))
      ++removed;
    else
      ok = false;
  }
  std::vector<std::string> folders = volume.FoldersUnder("");
  // Longest paths first, so "a/b" is handled before "a" and a parent emptied by its children can
  // go too.
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& folder : folders) {
    // A folder stays when it was there before or still holds files or folders.
    if (before.count(Key(folder + "/")) || !volume.FilesUnder(folder).empty()) continue;
    if (volume.Type(folder) == EntryType::Folder && !volume.FoldersUnder(folder).empty()) continue;
    ok = volume.RemoveFolder(folder) && ok;
  }
  // A commit journal not rolled forward restores the old reference counts, or removes the ones the
  // build created.
  if (journal->state == "commit") {
    if (journal->had_uninstall && volume.Type(kJournalUninstallCopy) == EntryType::File)
      ok = volume.RenameFile(kJournalUninstallCopy, kInventoryFiles[0]) && ok;
    else if (!journal->had_uninstall && volume.Type(kInventoryFiles[0]) == EntryType::File)
      ok = volume.RemoveFile(kInventoryFiles[0]) && ok;
  }
  // With any failure the journal stays, so the next opening of the stick tries again.
  ok = ok && EndJournal(volume);
  recovery.kind = ok ? RecoveryKind::RolledBack : RecoveryKind::Failed;
  // The count covers removed files only, not folders.
  recovery.message = ok ? "An unfinished build on " + volume.Name() + " was rolled back (" + std::to_string(removed) +
                              " files it had written were removed)"
                        : "An unfinished build on " + volume.Name() + " could not be rolled back: " + volume.error();
  return recovery;
}

}  // namespace velmo
