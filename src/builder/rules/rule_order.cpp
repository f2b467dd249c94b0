/*
 * Runs the rules of one catalogue entry through RunRule in a fixed order and moves the build's
 * progress between them. RunEntryRules first gives a derived entry its derivata for this build,
 * then picks each template whose Name equals that derivata and fills the template's place-holders
 * from the entry. BeforeRule and AfterRule wrap each template rule and each own rule. AfterRule
 * reads and advances the shared counters in th.progress, so ImageSize must be set before the call.
 */
#include "builder/rules/rule_order.h"

#include <fstream>

#include "app/context.h"
#include "builder/build_job.h"
#include "builder/rule_text.h"
#include "builder/rules/rule_interpreter.h"

namespace velmo {

namespace {

constexpr std::int64_t kContiguousCheckSize = 999999;

// The build's derivata for the entry (the entry is the thread's copy).
void AdjustDerivata(const BuildJob& th, Software& entry) {
  // The suffix changes which template RunEntryRules matches, e.g. "WindowsPE_2_DER" becomes
  // "WindowsPE_2_DER_quillon"; only these two names, and only on a USB build with a non-FAT32
  // target, get it.
  if (th.IsUsbBuild() && th.options.QuillonEnabled && !th.TargetIsFat32()) {
    if (entry.Derivata == "Windows_installer_DER" || entry.Derivata == "WindowsPE_2_DER") entry.Derivata += "_quillon";
  }
  if (th.IsIsoBuild() && ContainsNoCase(entry.Derivata, "Windows_XP")) entry.Derivata += "_ISO";
}

void NoteContiguous(BuildJob& th, const Software& entry) {
  if (th.progress.ImageSize < kContiguousCheckSize) return;
  auto file = th.ctx.program_folder / "CheckContiguous.txt";
  // Appends in binary mode, so the "\r\n" pairs reach the file unchanged and the list grows by one
  // record per call; a write failure is logged but the rule still runs.
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << entry.Name << " : "
      << "\r\n"
      << entry.IsoFile << "\r\n";
  if (!out) th.ctx.log.WriteCriticalLog("File handling error occurred. Reason: cannot write " + file.string());
}

// The bars after rule `i` of `rules`; `finishes` when the list's last rule ends the
// entry's share of bar 2.
void AfterRule(BuildJob& th, const std::vector<Rule>& rules, size_t i, bool finishes) {
  // `finishes` is true for every template list, but for own rules only when the entry is not
  // derived, so a derived entry's share is added once per matching template.
  bool last = i + 1 == rules.size();
  if (last && finishes) {
    th.progress.DoneBytes += th.progress.ImageSize;
    th.progress.ShareDone = true;
    th.NotifyBuildBytes();
  } else if (!last && rules[i].Name == "Extract" && rules[i + 1].Name != "Extract") {
    th.NotifyBar1Position(th.progress.ImageSize);
  }
}

void BeforeRule(BuildJob& th, const Software& entry, const std::string& command) {
  if (command == "CopyFilesDaCartellaISO") NoteContiguous(th, entry);
}

}  // namespace

bool IsWindowsCatalogue(const Software& entry) { return ContainsNoCase(entry.SourceFile, "QIX_WIN"); }

std::string ExtractionFolder(const BuildJob& th, const Software& entry) {
  // Without "|" the whole text is used whatever the build kind.
  if (entry.DirEstrazione.find('|') == std::string::npos) return entry.DirEstrazione;
  auto parts = SplitRuleArguments(entry.DirEstrazione);
  // Example: "isodir|usbdir" gives "isodir" on an ISO build and "usbdir" on any other; a missing
  // part gives "".
  size_t index = th.IsIsoBuild() ? 0 : 1;
  return index < parts.size() ? parts[index] : std::string();
}

std::string WindowsTemplateArguments(const Software& entry, const Rule& rule, const std::string& folder) {
  // Replacements run in this order and ignore case, so a value put in early that holds a later
  // place-holder name is replaced again; DirEfi takes NomeSoftware.
  std::string args = ReplaceAllNoCase(rule.Value, "DirEstrazione", folder);
  args = ReplaceAllNoCase(args, "NomeSoftware", entry.NomeSoftware);
  args = ReplaceAllNoCase(args, "NomeBCD", entry.NomeBCD);
  args = ReplaceAllNoCase(args, "NomeWim", entry.NomeWim);
  args = ReplaceAllNoCase(args, "NomeMenuPE", entry.NomeMenuPE);
  args = ReplaceAllNoCase(args, "DirEfi", entry.NomeSoftware);
  if (rule.Name == "DirMovei386") args += "|" + folder;
  auto parts = SplitRuleArguments(entry.DirEstrazione);
  // These two take the first or second "|" part whatever the build kind, or "" when that part is
  // missing.
  if (ContainsNoCase(args, "DirEstrISO")) args = ReplaceAllNoCase(args, "DirEstrISO", parts.size() > 0 ? parts[0] : "");
  if (ContainsNoCase(args, "DirEstrUSB")) args = ReplaceAllNoCase(args, "DirEstrUSB", parts.size() > 1 ? parts[1] : "");
  return args;
}

bool RunEntryRules(BuildJob& th, Software& entry, const SoftwareList& templates) {
  if (entry.IsDerivate) {
    AdjustDerivata(th, entry);
    const std::string folder = ExtractionFolder(th, entry);
    const bool windows = IsWindowsCatalogue(entry);
    // IsoHybrid first: it may point the entry at the image the template works on.
    for (const auto& rule : std::vector<Rule>(entry.Rules))
      if (rule.Name == "IsoHybrid") RunRule(th, entry, rule.Name, rule.Value);
    // Every template with the matching name runs, in list order.
    for (const auto& tmpl : templates) {
      if (tmpl.Name != entry.Derivata) continue;
      for (size_t i = 0; i < tmpl.Rules.size(); ++i) {
        const Rule& rule = tmpl.Rules[i];
        BeforeRule(th, entry, rule.Name);
        if (!windows) {
          // The result is ignored here: outside the Windows catalogue an Extract that fails does
          // not stop the entry.
          RunRule(th, entry, rule.Name, ReplaceAllNoCase(rule.Value, "DirEstrazione", folder));
        } else {
          // Exactly one of the two batch rules runs, chosen by WindowsInventoryPresent; the
          // interpreter runs either as EseguiBatch.
          bool skip = (rule.Name == "EseguiBatch1" && th.options.WindowsInventoryPresent) ||
                      (rule.Name == "EseguiBatch2" && !th.options.WindowsInventoryPresent);
          // Returning here skips the rest of the template, the entry's own rules and this rule's
          // AfterRule, so DoneBytes does not grow.
          if (!skip && !RunRule(th, entry, rule.Name, WindowsTemplateArguments(entry, rule, folder))) return false;
        }
        // Runs for skipped rules too, so a skipped last rule still completes the share.
        AfterRule(th, tmpl.Rules, i, true);
      }
    }
  }
  // A copy, so the loop walks the rules as they were before any rule changed `entry`.
  const std::vector<Rule> own = entry.Rules;
  for (size_t i = 0; i < own.size(); ++i) {
    // A derived entry already ran its IsoHybrid rules before the templates; an entry that is not
    // derived runs them here, in place.
    if (entry.IsDerivate && own[i].Name == "IsoHybrid") continue;
    BeforeRule(th, entry, own[i].Name);
    RunRule(th, entry, own[i].Name, own[i].Value);
    AfterRule(th, own, i, !entry.IsDerivate);
  }
  return true;
}

}  // namespace velmo
