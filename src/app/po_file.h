#pragma once
// Translation files: gettext PO files read with libgettextpo, and the template PO file
// of every resource string for translators.
//
// An entry is tied to a resource string by its msgctxt ("rsfilenotfound"), or else by
// a "#:" reference of the form "unit.rsname" as older translation files carry it;
// entries with neither are matched by their English msgid. Untranslated, fuzzy and
// obsolete entries and the header are left out.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

class ResourceString;

struct PoEntry {
  std::string name;    // resource name, or empty
  std::string msgid;   // the English text
  std::string msgstr;  // the translation
};

struct PoFile {
  std::vector<PoEntry> entries;
  int errors = 0;  // syntax errors the reader stepped over (the rest of the file is used)
};

// Nothing when the file cannot be opened or the reader gives up on it. With
// `keep_untranslated` the entries without a translation are kept too (a template).
std::optional<PoFile> ReadPoFile(const std::filesystem::path& file, bool keep_untranslated = false);

// A PO template: a header, then one entry per resource string (msgctxt = its name,
// msgid = its English text, empty msgstr), sorted by name.
std::string PoTemplate(const std::vector<const ResourceString*>& strings);

// A text as a PO string literal, quotes included.
std::string PoQuote(const std::string& text);

}  // namespace velmo
