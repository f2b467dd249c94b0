#pragma once
// The rule interpreter: RunRule runs one rule of a catalogue entry on the build thread.
//
// It rewrites the command (TestoDaSostPer, CreaPersistenza, EseguiBatch1/2), turns "/"
// into "\" in the argument text (but for the commands whose text fields may hold "/"),
// splits the text into fields, looks the command up by its exact, case-sensitive name,
// prepares the command's fields and runs it. A name that is not in the table fails the
// entry (its reason names the command), but for the names rewritten on purpose
// ("_CreaPersistenza"), which are passed over in silence.
//
// The table is open: the commands of other parts of the builder and of the menus
// (CreaPersistenza, MenuEuristico, MenuGrub2ToSyslinux, the Windows commands ...)
// register their handler under their name at start-up, before a build runs:
//
//   RuleCommands().Register("MenuEuristico", [](RuleCall& call) {
//     if (!call.th.options.EfiEnabled || call.th.target.FileSystem == "NTFS") return true;
//     ...
//     return true;
//   });
//
// A handler gets the fields after the interpreter's common steps and does its own
// preparation (padding, place-holders) as its command needs.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/software.h"

namespace velmo {

class BuildJob;

// One rule as the interpreter hands it to a command.
struct RuleCall {
  BuildJob& th;
  Software& entry;
  std::string command;    // after rewriting
  std::string arguments;  // the whole text, "/" already turned into "\" where that applies
  std::vector<std::string> fields;
  std::filesystem::path image;  // the entry's image: assigned folder + file name

  // Field i, or "" when the rule has fewer fields.
  std::string Field(size_t i) const { return i < fields.size() ? fields[i] : std::string(); }
};

// Returns false only for an Extract that refused a file over 4 GB for FAT32.
using RuleCommand = std::function<bool(RuleCall&)>;

class RuleCommandTable {
 public:
  // Adds `name` at the end of the search order, or gives an existing name a new handler.
  void Register(const std::string& name, RuleCommand handler);
  const RuleCommand* Find(const std::string& name) const;
  std::vector<std::string> Names() const;

 private:
  std::vector<std::pair<std::string, RuleCommand>> commands_;
};

// The table RunRule uses, with the archive, text, file and folder commands in place.
// Register further commands before starting a build (the table is not locked).
RuleCommandTable& RuleCommands();
// Puts the archive, text, file and folder commands into `table` (in table order).
void RegisterBasicRuleCommands(RuleCommandTable& table);

// Runs one rule for `entry`; see the header comment. `entry` may change (IsoHybrid
// points it at the image it unpacked).
bool RunRule(BuildJob& th, Software& entry, const std::string& command, const std::string& arguments);
bool RunRule(BuildJob& th, Software& entry, const std::string& command, const std::string& arguments,
             const RuleCommandTable& table);

// The command after rewriting: TestoDaSostPer runs as TestoDaSost and CreaPersistenza
// stays only with persistence on and a size chosen for the entry (otherwise they become
// "_" names, passed over in silence); EseguiBatch1 and EseguiBatch2 become EseguiBatch.
std::string RewriteRuleCommand(const BuildJob& th, const Software& entry, const std::string& command);
// True for the commands whose argument text keeps its "/" (text fields of boot files).
bool KeepsSlashes(const std::string& command);

// Names that are rules but hold data for other steps (menu locations, GRUB2 menu text,
// what to uninstall); the interpreter passes over them.
bool IsDataRule(const std::string& command);

}  // namespace velmo
