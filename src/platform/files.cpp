#include "platform/files.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace velmo {

namespace fs = std::filesystem;

bool WriteFileAtomically(const fs::path& file, const std::string& content) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  fs::path temp = file;
  temp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << content;
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

std::optional<std::string> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsFolderWritable(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  fs::path probe = folder / "tstperm";
  bool written = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (out) {
      out << "WriteTest";
      out.flush();
      written = static_cast<bool>(out);
    }
  }
  fs::remove(probe, ec);
  return written;
}

bool IsFileWritable(const fs::path& file) {
  std::error_code ec;
  auto status = fs::status(file, ec);
  if (ec) return false;
  return (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

bool IsFileReadable(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return static_cast<bool>(in);
}

bool MayOpen(const fs::path& path, bool write) { return ::access(path.c_str(), write ? (R_OK | W_OK) : R_OK) == 0; }

fs::path MakeTempFolder(const std::string& prefix) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  if (const char* made = ::mkdtemp(pattern.data())) return made;
  return {};
}

}  // namespace velmo
