/*
 * Stores settings in one INI file through the SimpleIni library, with no state but the file's
 * path. Find loads the whole file on each call, and every Read method goes through it. Each Write
 * method and DeleteKey loads, changes and saves the file again, so separate Settings objects on
 * the same path see each other's saved writes.
 */
#include "app/settings.h"

#include "app/simple_ini.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

using Ini = CSimpleIniA;

}  // namespace

Settings::Settings(fs::path ini_file) : file_(std::move(ini_file)) {}

bool Settings::Exists() const {
  std::error_code ec;
  return fs::is_regular_file(file_, ec);
}

std::optional<std::string> Settings::Find(const std::string& section, const std::string& key) const {
  Ini ini;
  if (!LoadIniFile(file_, ini)) return std::nullopt;
  const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string Settings::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
  return Find(section, key).value_or(fallback);
}

bool Settings::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
  auto value = Find(section, key);
  if (!value) return fallback;
  // As an INI reader reads booleans: "0" is false, a number other than 0 is true,
  // anything else gives the default.
  try {
    // stoll reads a leading number and ignores what follows, so "1abc" is true and "0" is false,
    // while "yes" throws and gives the fallback.
    return std::stoll(*value) != 0;
  } catch (...) {
    return fallback;
  }
}

long long Settings::ReadInt(const std::string& section, const std::string& key, long long fallback) const {
  auto value = Find(section, key);
  if (!value) return fallback;
  try {
    size_t used = 0;
    long long n = std::stoll(*value, &used);
    // Unlike ReadBool, the whole value must be a number: "12" gives 12, while "12x" stops after 2
    // of 3 characters and gives the fallback. A number too large for long long throws and also
    // gives the fallback.
    return used == value->size() ? n : fallback;
  } catch (...) {
    return fallback;
  }
}

bool Settings::WriteString(const std::string& section, const std::string& key, const std::string& value) const {
  Ini ini;
  if (!LoadIniFile(file_, ini)) return false;
  // A value that is there already changes nothing: the file is not written again.
  const char* old = ini.GetValue(section.c_str(), key.c_str());
  std::error_code ec;
  if (old && value == old && std::filesystem::is_regular_file(file_, ec)) return true;
  ini.SetValue(section.c_str(), key.c_str(), value.c_str());
  return SaveIniFile(file_, ini);
}

bool Settings::WriteBool(const std::string& section, const std::string& key, bool value) const {
  return WriteString(section, key, value ? "1" : "0");
}

bool Settings::WriteInt(const std::string& section, const std::string& key, long long value) const {
  return WriteString(section, key, std::to_string(value));
}

bool Settings::DeleteKey(const std::string& section, const std::string& key) const {
  Ini ini;
  if (!LoadIniFile(file_, ini)) return false;
  // The file is saved even when the key was not there.
  ini.Delete(section.c_str(), key.c_str());
  return SaveIniFile(file_, ini);
}

}  // namespace velmo
