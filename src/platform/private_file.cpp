#include "platform/private_file.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace velmo {

namespace fs = std::filesystem;

bool WritePrivateFileAtomically(const fs::path& file, const std::string& content) {
  // The temporary file is created 0600 before a byte is written.
  return WriteFileAtomically(file, content, {.create_parents = true, .mode = 0600}).ok();
}

bool IsPrivateFile(const fs::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace velmo
