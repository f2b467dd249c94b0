/*
 * Makes the shared test images on demand: each function runs its generator script once per
 * process, serialised across test processes by a flock on FixtureFolder()/.lock, and caches the
 * path or the failure text in function statics behind its own mutex. FamilyFixtureFolder requires
 * LiveFixtureIso first, so the live image is made before the family images.
 */
#include "support/live_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>

#include "platform/process.h"

namespace velmo {

namespace fs = std::filesystem;

fs::path FixtureFolder() { return VELMO_FIXTURE_DIR; }

fs::path LiveFixtureIso(std::string* error) {
  static std::mutex mutex;
  static fs::path made;
  static std::string failure;
  std::lock_guard lock(mutex);
  // Both empty means no attempt yet; any attempt sets one of them, since the failure text always
  // carries its prefix, so make-live-iso runs at most once per process.
  if (made.empty() && failure.empty()) {
    fs::path folder = FixtureFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    int fd = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::flock(fd, LOCK_EX);
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    auto result =
        RunProcess({std::string(VELMO_SOURCE_DIR) + "/tests/fixtures/make-live-iso", folder.string()}, options);
    if (fd >= 0) ::close(fd);  // releases the lock
    // A zero exit is not enough on its own: live.iso must also exist as a regular file.
    if (result.ok() && fs::is_regular_file(folder / "live.iso", ec))
      made = folder / "live.iso";
    else
      failure = "make-live-iso failed: " + result.start_error + result.output;
  }
  // On success `failure` is empty, so any earlier text in the caller's string is cleared.
  if (error) *error = failure;
  return made;
}

fs::path FamilyFixtureFolder(std::string* error) {
  static std::mutex mutex;
  static fs::path made;
  static std::string failure;
  // LiveFixtureIso's own error text reaches the caller unchanged when the live image is missing.
  if (LiveFixtureIso(error).empty()) return {};  // its kernel package is shared
  std::lock_guard lock(mutex);
  if (made.empty() && failure.empty()) {
    fs::path folder = FixtureFolder();
    int fd = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::flock(fd, LOCK_EX);
    ProcessOptions options;
    options.mode = LaunchMode::ReadMerged;
    auto result =
        RunProcess({std::string(VELMO_SOURCE_DIR) + "/tests/fixtures/make-family-isos", folder.string()}, options);
    if (fd >= 0) ::close(fd);
    if (result.ok())
      made = folder / "families";
    else
      failure = "make-family-isos failed: " + result.start_error + result.output;
  }
  if (error) *error = failure;
  return made;
}

}  // namespace velmo
