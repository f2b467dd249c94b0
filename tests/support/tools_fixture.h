#pragma once
// Fixtures for the tool runner's tests: a small tools archive VELMO_1 made at test time
// with 7-Zip, a PATH that hides or fakes programs, and the text of the daily log.

#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

class Log;

// Packs `files` (archive name -> content) with "7z a" into `archive`. Names use "/".
void MakeSevenZipArchive(const std::filesystem::path& archive,
                         const std::vector<std::pair<std::string, std::string>>& files);

// A small VELMO_1 in `program_folder`: menu.lst and ISO/isolinux/VELMO/isolinux.bin
// (Debian's), what the self-tests take from the real one.
void MakeToolsArchive(const std::filesystem::path& program_folder);

// Sets PATH for the life of the object.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value);
  ~ScopedPath();
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::string old_;
  bool had_ = false;
};

// Writes an executable shell script `name` into `folder`.
void WriteScript(const std::filesystem::path& folder, const std::string& name, const std::string& body);

// A stand-in wodim in `folder` that finds one DVD writer at 1,0,0 and answers its -checkdrive.
void WriteStandInWodim(const std::filesystem::path& folder);

// Today's daily log (empty when there is none).
std::string DailyLogText(const Log& log);

}  // namespace velmo
