/*
 * Edits INI files as lists of lines. WriteIniLines and DeleteIniLines work on the lines alone,
 * while ScriviIni and DeleteINI read base + F0, apply them and write the result back. Headers are
 * found by a leading '[', and section names are compared exactly, case included. A file ScriviIni
 * cannot find is created holding just the section and the pair. A file DeleteINI cannot find
 * becomes an error.log note.
 */
#include "builder/rules/ini_commands.h"

#include <filesystem>

#include "app/context.h"
#include "app/rule_path.h"
#include "builder/build_job.h"
#include "builder/builder_strings.h"
#include "builder/command_support.h"
#include "builder/rule_text.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The section a header line names (between its first and last character), or nothing
// for a line that is not a header.
std::optional<std::string> HeaderName(const std::string& line) {
  if (line.empty() || line[0] != '[') return std::nullopt;
  // The last character is dropped whatever it is: "[boot]" gives "boot", "[boot] ; x" gives "boot]
  // ; ", and a lone "[" gives an empty name.
  return line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
}

bool IsKeyLine(const std::string& line, const std::string& key) {
  // No '=' is needed: key "timeout" matches "timeout=5" and also "timeouts=1", but not a bare
  // "timeout".
  return line.size() > key.size() && StartsWith(line, key);
}

}  // namespace

std::vector<std::string> WriteIniLines(const std::vector<std::string>& lines, const std::string& section,
                                       const std::string& key, const std::string& value) {
  const std::string pair = key + "=" + value;
  std::vector<std::string> out;
  bool inside = false, written = false;
  for (const auto& line : lines) {
    if (auto header = HeaderName(line)) {
      // When the section ends without the key, the pair goes in just before the next header,
      // closing that section.
      if (inside && !written && *header != section) {
        out.push_back(pair);
        written = true;
      }
      // A later header with the same name resumes the section, and every matching key line in it
      // is replaced.
      inside = *header == section;
      out.push_back(line);
    } else if (inside && IsKeyLine(line, key)) {
      out.push_back(pair);
      written = true;
    } else {
      out.push_back(line);
    }
  }
  if (!written) {
    // Inside is still true only when the section was the file's last, so the pair is appended to
    // it; otherwise a new section is added at the end.
    if (!inside) out.push_back("[" + section + "]");
    out.push_back(pair);
  }
  return out;
}

std::vector<std::string> DeleteIniLines(const std::vector<std::string>& lines, const std::string& section,
                                        const std::string& key) {
  std::vector<std::string> out;
  bool inside = false;
  for (const auto& line : lines) {
    if (auto header = HeaderName(line)) inside = *header == section;
    // Header lines are never blanked; matching key lines become empty strings, so the line count
    // and layout stay.
    out.push_back(inside && !HeaderName(line) && IsKeyLine(line, key) ? std::string() : line);
  }
  return out;
}

void ScriviIni(BuildJob& th, const std::string& f0, const std::string& section, const std::string& key,
               const std::string& value) {
  auto file = ResolveIn(th, th.Base(), f0);
  if (!file) return;
  std::error_code ec;
  std::vector<std::string> lines;
  if (fs::is_regular_file(*file, ec)) {
    lines = WriteIniLines(ReadTextLines(*file).value_or(std::vector<std::string>{}), section, key, value);
  } else {
    // A file that is not there is created with just the header and the pair, after its folders.
    lines = {"[" + section + "]", key + "=" + value};
    MakeFolders(file->parent_path());
  }
  // A failed write is only logged; the build goes on.
  if (!WriteTextLines(*file, lines)) th.ctx.log.WriteLog("File not written: " + file->string());
}

void DeleteINI(BuildJob& th, const std::string& f0, const std::string& section, const std::string& key) {
  const fs::path base = th.Base();
  auto file = ResolveIn(th, base, f0);
  if (!file) return;
  std::error_code ec;
  if (!fs::is_regular_file(*file, ec)) {
    // The note shows the path in rule form, through ShowRulePath, and is passed EntryEffect::Note.
    WriteErrorLine(th, base, rsdeleteininotfound, ShowRulePath(base, f0), EntryEffect::Note);
    return;
  }
  auto lines = DeleteIniLines(ReadTextLines(*file).value_or(std::vector<std::string>{}), section, key);
  if (!WriteTextLines(*file, lines)) th.ctx.log.WriteLog("File not written: " + file->string());
}

}  // namespace velmo
