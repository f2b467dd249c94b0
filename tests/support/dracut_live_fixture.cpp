/*
 * Builds the dracut live fixture folder at most once per test process by running
 * make-dracut-live-iso in FixtureFolder(), after LiveFixtureIso has made the live image it shares
 * a kernel package with. The result, either the folder or the failure text, is cached in function
 * statics behind a mutex, so later calls return it without running the script again.
 */
#include "support/dracut_live_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>

#include "platform/process.h"
#include "support/live_fixture.h"

namespace velmo {

namespace fs = std::filesystem;

fs::path DracutLiveFixtureFolder(std::string* error) {
  static std::mutex mutex;
  static bool tried = false;
  static fs::path folder;
  static std::string failure;
  if (LiveFixtureIso(error).empty()) return {};  // its kernel package is shared
  std::lock_guard lock(mutex);
  // `tried` is set before the script runs, so a failed build is not retried in this process: later
  // callers get the same empty path and message.
  if (!tried) {
    tried = true;
    const fs::path fixtures = FixtureFolder();
    int fd = ::open((fixtures / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::flock(fd, LOCK_EX);
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    auto result = RunProcess(
        {std::string(VELMO_SOURCE_DIR) + "/tests/fixtures/make-dracut-live-iso", fixtures.string()}, options);
    if (fd >= 0) ::close(fd);  // releases the lock
    if (result.ok())
      folder = fixtures / "dracut-live";
    else
      failure = "make-dracut-live-iso failed: " + result.start_error + result.output;
  }
  if (error) *error = failure;
  return folder;
}

}  // namespace velmo
