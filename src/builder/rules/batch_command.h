#pragma once
// EseguiBatch: runs one of the tools by its Windows name in a working folder of the
// build base, as an argument vector (never through a shell).

#include <string>
#include <vector>

namespace velmo {

class BuildJob;

// F0 working sub-folder of the base, F1 the tool ("gsar.exe"), F2 its command line
// beginning with the tool's own name, F3 not read.
void EseguiBatch(BuildJob& th, const std::string& f0, const std::string& f1, const std::string& f2,
                 const std::string& f3);

// A Windows command line split into items: blanks separate, double quotes group (and
// are removed).
std::vector<std::string> SplitCommandLine(const std::string& line);

// The text between the braces of the first line that holds a pair, or "".
std::string FirstBracedIdentifier(const std::vector<std::string>& lines);

}  // namespace velmo
