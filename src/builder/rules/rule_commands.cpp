// The archive, text, file and folder commands of the rule interpreter, each with the
// preparation of its fields. A rule with fewer fields than its command cannot do without
// is passed over with a log line; the build never stops for it.

#include <filesystem>

#include "app/context.h"
#include "builder/build_job.h"
#include "builder/command_support.h"
#include "builder/extract.h"
#include "builder/rule_text.h"
#include "builder/rules/batch_command.h"
#include "builder/rules/file_commands.h"
#include "builder/rules/image_copy.h"
#include "builder/rules/ini_commands.h"
#include "builder/rules/iso_hybrid.h"
#include "builder/rules/rule_interpreter.h"
#include "builder/rules/text_commands.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Logs the skip with the command and its raw arguments when fewer than `needed` fields came;
// callers still return true so the interpreter carries on.
bool HasFields(const RuleCall& call, size_t needed) {
  if (call.fields.size() >= needed) return true;
  call.th.ctx.log.WriteLog("Rule " + call.command + " skipped: too few fields in \"" + call.arguments + "\"");
  return false;
}

// Appends empty fields up to `count`, so optional trailing fields read as empty strings instead of
// going out of range.
void PadFields(RuleCall& call, size_t count) {
  while (call.fields.size() < count) call.fields.emplace_back();
}

// "NomeFileISO" and "NomeSoftware" in a field: the assigned image file name and the
// entry's name.
std::string EntryPlaceHolders(const RuleCall& call, const std::string& field) {
  // Matching ignores case: with name "Tool" and file "tool.iso", "NomeSoftware\nomefileiso.cfg"
  // becomes "Tool\tool.iso.cfg".
  return ReplaceAllNoCase(ReplaceAllNoCase(field, "NomeFileISO", call.entry.IsoFile), "NomeSoftware", call.entry.Name);
}

// Forward slashes in a field become the backslashes of rule paths.
std::string Slashes(const std::string& text) { return ReplaceAll(text, "/", "\\"); }

// The whole argument text as a path (commands that take no fields).
std::string WholeText(const RuleCall& call) { return Trim(call.arguments); }

}  // namespace

void RegisterBasicRuleCommands(RuleCommandTable& table) {
  table.Register("Extract", [](RuleCall& call) {
    if (!HasFields(call, 2)) return true;
    // The subfolder is taken only when exactly three fields came; a fourth field leaves it empty.
    std::string subfolder = call.fields.size() == 3 ? call.fields[2] : std::string();
    // Only Extract passes its own result on to the interpreter; every other handler here returns
    // true.
    return Extract(call.th, call.image.string(), call.fields[0], call.fields[1], subfolder);
  });
  table.Register("TestoDaSost", [](RuleCall& call) {
    if (!HasFields(call, 3)) return true;
    // Padding to four makes a missing fourth field empty; only the first two fields get
    // backslashes, and all four get the placeholders.
    PadFields(call, 4);
    call.fields[0] = Slashes(call.fields[0]);
    call.fields[1] = Slashes(call.fields[1]);
    for (size_t i = 0; i < 4; ++i) call.fields[i] = EntryPlaceHolders(call, call.fields[i]);
    TestoDaSost(call.th, call.fields[0], call.fields[1], call.fields[2], call.fields[3]);
    return true;
  });
  table.Register("FileCopy", [](RuleCall& call) {
    if (HasFields(call, 2)) FileCopy(call.th, call.fields[0], call.fields[1]);
    return true;
  });
  table.Register("DirCreate", [](RuleCall& call) {
    // DirCreate and DirRemove take the whole trimmed argument text instead of fields.
    DirCreate(call.th, WholeText(call));
    return true;
  });
  table.Register("DirMove", [](RuleCall& call) {
    if (HasFields(call, 2)) DirMove(call.th, call.fields[0], call.fields[1]);
    return true;
  });
  table.Register("DirRemove", [](RuleCall& call) {
    DirRemove(call.th, WholeText(call));
    return true;
  });
  table.Register("ExtractFromFile", [](RuleCall& call) {
    // No minimum here: missing fields reach ExtractFromFile as empty strings.
    PadFields(call, 4);
    ExtractFromFile(call.th, call.fields[0], call.fields[1], call.fields[2], call.fields[3]);
    return true;
  });
  table.Register("CercaVolume", [](RuleCall& call) {
    if (!HasFields(call, 2)) return true;
    PadFields(call, 3);
    // Only the first field gets backslashes; a missing third field is empty.
    CercaVolume(call.th, Slashes(call.fields[0]), call.fields[1], call.fields[2]);
    return true;
  });
  table.Register("CopyIDFromFile", [](RuleCall& call) {
    if (HasFields(call, 2)) CopyIDFromFile(call.th, call.fields[0], call.fields[1]);
    return true;
  });
  table.Register("CopyImage", [](RuleCall& call) {
    // The whole rule text is the destination, and the source is the entry's image.
    CopyImage(call.th, call.image, WholeText(call));
    return true;
  });
  table.Register("IsoHybrid", [](RuleCall& call) {
    // A two-field rule gets "1" as its third field so it passes the check; IsoHybrid does not
    // otherwise use that field.
    if (call.fields.size() == 2) call.fields.push_back("1");
    if (HasFields(call, 3)) IsoHybrid(call.th, call.entry, call.fields[0], call.fields[1], call.fields[2]);
    return true;
  });
  table.Register("CopyFilesDaCartellaISO", [](RuleCall& call) {
    if (!HasFields(call, 1)) return true;
    // The subfolder is taken only when exactly two fields came.
    std::string subfolder = call.fields.size() == 2 ? call.fields[1] : std::string();
    // Exactly "NomeFileISO", case included, means the entry's image; any other field is a path
    // under the entry's IsoPath, and a path ResolveIn refuses does nothing.
    if (call.fields[0] == "NomeFileISO") {
      CopyFilesDaCartellaISO(call.th, call.image, subfolder);
    } else if (auto source = ResolveIn(call.th, fs::path(call.entry.IsoPath), call.fields[0])) {
      CopyFilesDaCartellaISO(call.th, *source, subfolder);
    }
    return true;
  });
  table.Register("FileMove", [](RuleCall& call) {
    if (HasFields(call, 2)) FileMove(call.th, call.fields[0], call.fields[1]);
    return true;
  });
  table.Register("EseguiBatch", [](RuleCall& call) {
    if (!HasFields(call, 3)) return true;
    // "ValoreDevice" and "ValoreIdentifier" are replaced inside their own arguments there.
    PadFields(call, 4);
    EseguiBatch(call.th, call.fields[0], call.fields[1], call.fields[2], call.fields[3]);
    return true;
  });
  table.Register("PrendiValore", [](RuleCall& call) {
    if (HasFields(call, 2)) PrendiValore(call.th, call.fields[0], call.fields[1]);
    return true;
  });
  table.Register("FileRename", [](RuleCall& call) {
    if (HasFields(call, 2)) FileRename(call.th, call.fields[0], call.fields[1]);
    return true;
  });
  table.Register("FileRemove", [](RuleCall& call) {
    // The placeholder is replaced throughout the whole text, ignoring case.
    FileRemove(call.th, ReplaceAllNoCase(WholeText(call), "NomeFileIso", call.entry.IsoFile));
    return true;
  });
  table.Register("ScriviIni", [](RuleCall& call) {
    if (!HasFields(call, 3)) return true;
    PadFields(call, 4);
    // Only the file path gets backslashes; section, key and value pass as given, and a missing
    // value is empty.
    ScriviIni(call.th, Slashes(call.fields[0]), call.fields[1], call.fields[2], call.fields[3]);
    return true;
  });
  table.Register("AggiungiTesto", [](RuleCall& call) {
    if (!HasFields(call, 3)) return true;
    // NomeFileISO is replaced in the first and third fields but not in the second.
    AggiungiTesto(call.th, ReplaceAllNoCase(call.fields[0], "NomeFileISO", call.entry.IsoFile), call.fields[1],
                  ReplaceAllNoCase(call.fields[2], "NomeFileISO", call.entry.IsoFile));
    return true;
  });
  table.Register("DeleteINI", [](RuleCall& call) {
    // DeleteINI needs the file, the section and the key.
    if (HasFields(call, 3)) DeleteINI(call.th, Slashes(call.fields[0]), call.fields[1], call.fields[2]);
    return true;
  });
  table.Register("ExtractFromFileTemp", [](RuleCall& call) {
    PadFields(call, 4);
    // As with ExtractFromFile, there is no minimum and missing fields are empty.
    ExtractFromFileTemp(call.th, call.fields[0], call.fields[1], call.fields[2], call.fields[3]);
    return true;
  });
  table.Register("SostituisciVolume", [](RuleCall& call) {
    // SostituisciVolume needs both of its fields.
    if (HasFields(call, 2)) SostituisciVolume(call.th, call.fields[0], call.fields[1]);
    return true;
  });
}

}  // namespace velmo
