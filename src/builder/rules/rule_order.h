#pragma once
// The order in which the rules of one entry run during a build, and the progress they
// move: for a derived entry its IsoHybrid rules first, then the rules of its derivation
// template(s) with the entry's values filled in, then the entry's own rules.

#include <string>

#include "catalogue/software.h"

namespace velmo {

class BuildJob;

// Runs every rule of `entry` in order (the thread's ImageSize must already hold the
// size of the entry's image). `templates` are the loaded derivation templates (the
// derivates catalogue: Name = template name, Rules = its rules).
//
// Besides the rules it moves the bars as the build loop wants them: after the last rule
// of a template, or the last own rule of an entry that is not derived, DoneBytes grows
// by ImageSize and bar 2 follows; after an Extract that the next rule of its list is
// not, bar 1 goes to ImageSize. Before a CopyFilesDaCartellaISO of an image of at least
// 999,999 bytes, the entry is listed in CheckContiguous.txt of the program folder.
//
// `entry` is the thread's own copy and may change: its derivata for this build (the
// quillon and Windows XP variants) and its image (IsoHybrid). Returns false only when a
// template rule of a Windows-catalogue entry failed (an Extract refusing a file over
// 4 GB for FAT32): the build must stop then.
bool RunEntryRules(BuildJob& th, Software& entry, const SoftwareList& templates);

// The folder of a derived entry in this build: DirEstrazione, or of "ISO|USB" the part
// for the build's kind.
std::string ExtractionFolder(const BuildJob& th, const Software& entry);

// Entries of the Windows catalogue (their catalogue file is QIX_WIN.xml).
bool IsWindowsCatalogue(const Software& entry);

// Fills a template rule's arguments for a Windows-catalogue entry.
std::string WindowsTemplateArguments(const Software& entry, const Rule& rule, const std::string& folder);

}  // namespace velmo
