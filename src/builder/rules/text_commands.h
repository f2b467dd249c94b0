#pragma once
// The text commands of the rule interpreter: they patch boot configurations and INI
// files on the build base. Paths are rule texts under the base; a missing input is a
// line in the base's error.log and the build goes on. Files are read whole, changed in
// memory and written back whole with Windows line ends.

#include <string>
#include <vector>

namespace velmo {

class BuildJob;

// Replaces F2 by F3 (ignoring case) in every line of F0 and saves the result as F1.
// When F0's file name holds "*", every matching file under F0's folder is patched (see
// MatchesMask) and saved under F1's folder with its own name.
void TestoDaSost(BuildJob& th, const std::string& f0, const std::string& f1, const std::string& f2,
                 const std::string& f3);
// The one-file form alone.
void TestoDaSostFile(BuildJob& th, const std::string& f0, const std::string& f1, const std::string& f2,
                     const std::string& f3);
// Inserts the lines of `text` ("@crlf" separates them) before line `line_number` of F0.
void AggiungiTesto(BuildJob& th, const std::string& f0, const std::string& line_number, const std::string& text);
// Gives every `prefix`... word of the "append" lines of F0 the value `value`, keeping the
// old value in FoundLabel. "*" in F0's file name: every matching file.
void CercaVolume(BuildJob& th, const std::string& f0, const std::string& prefix, const std::string& value);
// Replaces FoundLabel by `value` in the "linux" and "search" lines of F0.
void SostituisciVolume(BuildJob& th, const std::string& f0, const std::string& value);
// Copies the "UUID=..." identifier of F0 into the "UUIDdaSostituire" words of F1.
void CopyIDFromFile(BuildJob& th, const std::string& f0, const std::string& f1);
// Reads the braced value of F0's lines that begin with "device" or "identifier".
void PrendiValore(BuildJob& th, const std::string& f0, const std::string& f1);

// The file-name mask of the many-files forms: `name` is at least as long as the mask,
// begins with the text before "*" and ends with the text after it (exact comparisons).
bool MatchesMask(const std::string& name, const std::string& mask);

// Pure line edits (table-tested).
std::vector<std::string> InsertTextLines(std::vector<std::string> lines, int line_number, const std::string& text);
// The rebuilt line and, when a word began with `prefix`, the old value it held.
std::string ChangeLabelLine(const std::string& line, const std::string& prefix, const std::string& value,
                            std::string& found);
// The identifier of a line ("UUID=" up to and including the next blank), or "".
std::string UuidOfLine(const std::string& line);
// The value between the last "{" and "}" at or after the sixth character, or "".
std::string BracedValue(const std::string& line);

}  // namespace velmo
