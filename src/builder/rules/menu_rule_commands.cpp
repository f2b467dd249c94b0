#include "builder/rules/menu_rule_commands.h"

#include <optional>

#include "app/context.h"
#include "app/log.h"
#include "builder/build_job.h"
#include "builder/command_support.h"
#include "builder/rule_text.h"
#include "builder/rules/rule_interpreter.h"
#include "menus/menu_converters.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// A path resolved under the base, written back as a rule path ("isolinux\isolinux.cfg")
// in the spelling found on disk.
std::string RulePathUnder(const fs::path& base, const fs::path& path) {
  return ReplaceAll(path.lexically_relative(base).generic_string(), "/", "\\");
}

// The converter's job for the rule's F0 and F1, or nothing when the rule is passed over
// (too few fields, or a path that leaves the base).
std::optional<ConverterJob> JobFor(const RuleCall& call) {
  BuildJob& th = call.th;
  if (call.fields.size() < 2) {
    th.ctx.log.WriteLog("Rule " + call.command + " skipped: too few fields in \"" + call.arguments + "\"");
    return std::nullopt;
  }
  const fs::path base = th.Base();
  std::optional<fs::path> source = ResolveIn(th, base, call.fields[0]);
  std::optional<fs::path> target = ResolveIn(th, base, call.fields[1]);
  if (!source || !target) return std::nullopt;
  return ConverterJob{base, th.options.Mode, &call.entry, RulePathUnder(base, *source), RulePathUnder(base, *target)};
}

void LogResult(const RuleCall& call, const ConverterJob& job, ConverterResult result) {
  const std::string shown = (job.output / ReplaceAll(job.target, "\\", "/")).string();
  switch (result) {
    case ConverterResult::kWritten:
      call.th.ctx.log.WriteLog(call.command + ": " + shown + " written");
      break;
    case ConverterResult::kSkipped:
      call.th.ctx.log.WriteLog(call.command + ": " + shown + " already present");
      break;
    case ConverterResult::kWriteFailed:
      call.th.ctx.log.WriteLog(call.command + ": " + shown + " not written");
      Log::WriteErrorLog(job.output, call.command + ": " + shown + " not written");
      break;
    case ConverterResult::kSourceMissing:  // the converter wrote its error.log line
      break;
  }
}

bool IsNtfs(const std::string& file_system) { return EqualsNoCase(file_system, "NTFS"); }

}  // namespace

void RegisterMenuRuleCommands(RuleCommandTable& table) {
  table.Register("MenuEuristico", [](RuleCall& call) {
    // A GRUB2 menu is of use only where UEFI menus are written.
    if (!call.th.options.EfiEnabled || IsNtfs(call.th.target.FileSystem)) return true;
    if (auto job = JobFor(call)) LogResult(call, *job, WriteGrubMenuFromSyslinux(*job));
    return true;
  });
  table.Register("MenuGrub2ToSyslinux", [](RuleCall& call) {
    if (auto job = JobFor(call)) LogResult(call, *job, WriteSyslinuxMenuFromGrub(*job));
    return true;
  });
}

}  // namespace velmo
