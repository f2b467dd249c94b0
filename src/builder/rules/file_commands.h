#pragma once
// The file and folder commands of the rule interpreter. Paths are rule texts under the
// build base; a missing source is a line in the base's error.log and the build goes on.
// Commands that remove or rename refuse a path that is the base itself, so that a rule
// "\" cannot empty the whole stick.

#include <string>

namespace velmo {

class BuildJob;

// Copies base + F0 to base + F1 (overwriting), creating F1's folders first.
void FileCopy(BuildJob& th, const std::string& f0, const std::string& f1);
// As FileCopy, then removes F0 (only when the copy arrived).
void FileMove(BuildJob& th, const std::string& f0, const std::string& f1);
// Renames a file or folder; an existing F1 (file or folder) is removed first.
void FileRename(BuildJob& th, const std::string& f0, const std::string& f1);
// Deletes a file; a missing one is not reported.
void FileRemove(BuildJob& th, const std::string& text);
// Creates a folder with all its levels.
void DirCreate(BuildJob& th, const std::string& text);
// Copies every file of F0 to the same place under F1, then removes F0.
void DirMove(BuildJob& th, const std::string& f0, const std::string& f1);
// Removes a folder with everything in it.
void DirRemove(BuildJob& th, const std::string& text);

}  // namespace velmo
