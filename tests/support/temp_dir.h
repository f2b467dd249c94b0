#pragma once
// A fresh folder under the system's temporary folder, removed with the object.

#include <filesystem>
#include <optional>
#include <string>

namespace velmo {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteText(const std::filesystem::path& file, const std::string& text);
std::optional<std::string> ReadText(const std::filesystem::path& file);

}  // namespace velmo
