/*
 * Builds fixture images by running a script from tests/fixtures into FixtureFolder(), once per
 * script per process. A process-wide mutex and an flock on the folder's .lock file make threads
 * and other test programs wait their turn. Later calls return the cached folder or failure
 * message.
 */
#include "support/tool_images_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/process.h"
#include "support/live_fixture.h"

namespace velmo {

namespace fs = std::filesystem;

namespace {

// Runs tests/fixtures/<script> once per process; the images are in <fixtures>/<folder>.
fs::path Made(const std::string& script, const std::string& folder_name, std::string* error) {
  static std::mutex mutex;
  // A failure is cached too, so a failing script runs once and every later call gets its message.
  static std::map<std::string, std::pair<fs::path, std::string>> made;  // script: folder, failure
  // Without the live fixture, nothing is run or cached and the result is an empty path.
  if (LiveFixtureIso(error).empty()) return {};                         // its kernel package is shared
  std::lock_guard lock(mutex);
  auto it = made.find(script);
  if (it == made.end()) {
    fs::path folder = FixtureFolder();
    int fd = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // When the lock file cannot be opened, the script runs without the lock.
    if (fd >= 0) ::flock(fd, LOCK_EX);
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    auto result = RunProcess({std::string(VELMO_SOURCE_DIR) + "/tests/fixtures/" + script, folder.string()}, options);
    if (fd >= 0) ::close(fd);  // releases the lock
    if (result.ok())
      it = made.emplace(script, std::make_pair(folder / folder_name, std::string())).first;
    else
      it = made.emplace(script, std::make_pair(fs::path(), script + " failed: " + result.start_error + result.output))
               .first;
  }
  if (error) *error = it->second.second;
  return it->second.first;
}

}  // namespace

fs::path ToolImagesFolder(std::string* error) { return Made("make-tool-isos", "tool-images", error); }

fs::path LiveBootFixtureFolder(std::string* error) { return Made("make-live-boot-iso", "live-boot", error); }

}  // namespace velmo
