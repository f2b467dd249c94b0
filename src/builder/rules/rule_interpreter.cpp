#include "builder/rules/rule_interpreter.h"

#include "builder/build_job.h"
#include "builder/rule_text.h"

namespace velmo {

void RuleCommandTable::Register(const std::string& name, RuleCommand handler) {
  for (auto& [known, command] : commands_) {
    if (known == name) {
      command = std::move(handler);
      return;
    }
  }
  commands_.emplace_back(name, std::move(handler));
}

const RuleCommand* RuleCommandTable::Find(const std::string& name) const {
  for (const auto& [known, command] : commands_)
    if (known == name) return &command;
  return nullptr;
}

std::vector<std::string> RuleCommandTable::Names() const {
  std::vector<std::string> names;
  for (const auto& command : commands_) names.push_back(command.first);
  return names;
}

RuleCommandTable& RuleCommands() {
  static RuleCommandTable table = [] {
    RuleCommandTable basic;
    RegisterBasicRuleCommands(basic);
    return basic;
  }();
  return table;
}

std::string RewriteRuleCommand(const BuildJob& th, const Software& entry, const std::string& command) {
  bool persistence = th.options.PersistenceOn && !entry.Persistence.empty();
  // Without persistence the text stays as the image has it: the rule is passed over.
  if (command == "TestoDaSostPer") return persistence ? "TestoDaSost" : "_TestoDaSostPer";
  if (command == "CreaPersistenza") return persistence ? command : "_CreaPersistenza";
  if (command == "EseguiBatch1" || command == "EseguiBatch2") return "EseguiBatch";
  return command;
}

bool KeepsSlashes(const std::string& command) {
  return command == "TestoDaSost" || command == "EseguiBatch" || command == "ScriviIni" || command == "CercaVolume" ||
         command == "AggiungiTesto";
}

bool IsDataRule(const std::string& command) {
  return command == "PathMenuUSB" || command == "PathMenuISO" || command == "PathMenuEFI" ||
         command == "CreaMenuGRUB2" || command == "Uninstall";
}

bool RunRule(BuildJob& th, Software& entry, const std::string& command, const std::string& arguments,
             const RuleCommandTable& table) {
  // A cancelled build runs no further command: the entry is rolled back after them.
  if (th.Cancelled()) return true;
  RuleCall call{th, entry, RewriteRuleCommand(th, entry, command), arguments, {}, entry.ImagePath()};
  if (IsDataRule(call.command)) return true;
  const RuleCommand* handler = table.Find(call.command);
  if (!handler) {
    // A command rewritten on purpose (persistence off) starts with "_" and is passed over;
    // any other name is a rule this program cannot carry out.
    if (!call.command.empty() && call.command[0] != '_')
      th.FailEntry("Unknown rule command " + call.command + " (" + entry.Name + ")");
    return true;
  }
  if (!KeepsSlashes(call.command)) call.arguments = ReplaceAll(arguments, "/", "\\");
  call.fields = SplitRuleArguments(call.arguments);
  // A command that may write into files of the base gets real copies there first.
  if (!th.Placed.empty() && !KeepsPlacedFiles(call.command)) {
    for (const auto& rel : th.Placed.MaterialiseAll(th.Base()))
      th.FailEntry("the file " + rel + " could not be copied into " + th.Base().string());
  }
  bool result = (*handler)(call);
  // Only Extract reports a failure to the caller; every other command reports its own
  // problems and counts as done.
  return call.command == "Extract" ? result : true;
}

bool RunRule(BuildJob& th, Software& entry, const std::string& command, const std::string& arguments) {
  return RunRule(th, entry, command, arguments, RuleCommands());
}

}  // namespace velmo
