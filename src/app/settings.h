#pragma once
// The settings file CFG/VELMO.ini. There is no cache: every read opens the file and
// every write opens, changes and saves it (written whole to a temporary name and
// renamed over the old file), so each change is on disk at once. Section and key
// names compare case-insensitively. Booleans are "1"/"0", integers decimal.

#include <filesystem>
#include <optional>
#include <string>

namespace velmo {

class Settings {
 public:
  explicit Settings(std::filesystem::path ini_file);

  const std::filesystem::path& file() const { return file_; }
  bool Exists() const;

  std::optional<std::string> Find(const std::string& section, const std::string& key) const;
  bool HasKey(const std::string& section, const std::string& key) const { return Find(section, key).has_value(); }
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback = {}) const;
  bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
  long long ReadInt(const std::string& section, const std::string& key, long long fallback) const;

  // Writes return false when the file could not be written.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value) const;
  bool WriteBool(const std::string& section, const std::string& key, bool value) const;
  bool WriteInt(const std::string& section, const std::string& key, long long value) const;
  bool DeleteKey(const std::string& section, const std::string& key) const;

 private:
  std::filesystem::path file_;
};

}  // namespace velmo
