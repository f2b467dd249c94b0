/*
 * Mounts and unmounts volumes with udisksctl, falling back to mount or umount only when running as
 * root. Every run merges its output, has a 60-second limit, and adds its command line and text to
 * the outcome's output. TemporaryMount mounts only a volume that has no mount point yet, and
 * unmounts, once, only what it mounted itself.
 */
#include "devices/volume_mount.h"

#include <filesystem>
#include <sstream>

namespace velmo {

namespace {

ProcessOptions Merged() {
  ProcessOptions options;
  options.mode = LaunchMode::ReadMerged;
  // 60000 ms, that is 60 seconds per tool run.
  options.timeout_ms = 60000;
  return options;
}

// When the tool did not start, the start error stands in for its output. Trailing newlines and
// spaces are trimmed, so joined texts stay tidy.
std::string Said(const ProcessResult& result) {
  std::string text = result.command_line + ": ";
  text += result.started ? result.output : result.start_error;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

// For "Mounted /dev/sdb1 at /media/alice/STICK.", the text after " at " is taken and the one final
// dot dropped, giving "/media/alice/STICK". Only the first "Mounted " line counts, and no such
// line gives "".
std::string ParseUdisksMounted(const std::string& output) {
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Mounted ", 0) != 0) continue;
    auto at = line.find(" at ");
    if (at == std::string::npos) continue;
    std::string folder = line.substr(at + 4);
    while (!folder.empty() && (folder.back() == '\r' || folder.back() == ' ')) folder.pop_back();
    if (!folder.empty() && folder.back() == '.') folder.pop_back();
    return folder;
  }
  return {};
}

std::string MountCommand(const std::string& device) { return QuoteCommandLine({"udisksctl", "mount", "-b", device}); }

MountOutcome MountVolume(const DeviceSystem& system, const std::string& device, const std::string& fallback_dir) {
  MountOutcome outcome;
  ProcessResult udisks = system.RunTool("udisksctl", {"mount", "-b", device, "--no-user-interaction"}, Merged());
  outcome.output = Said(udisks);
  if (udisks.ok()) {
    outcome.mount_point = ParseUdisksMounted(udisks.output);
    outcome.ok = !outcome.mount_point.empty();
    // A successful exit with no folder that can be parsed falls through to the fallback.
    if (outcome.ok) return outcome;
  }
  // A failure here returns with only udisksctl's text.
  if (!system.is_root || fallback_dir.empty()) return outcome;
  std::error_code ec;
  std::filesystem::create_directories(fallback_dir, ec);
  ProcessResult mount = system.RunTool("mount", {device, fallback_dir}, Merged());
  outcome.output += "\n" + Said(mount);
  if (mount.ok()) {
    outcome.ok = true;
    outcome.mount_point = fallback_dir;
  }
  return outcome;
}

TemporaryMount::TemporaryMount(const DeviceSystem& system, const std::string& device, const std::string& mount_point,
                               const std::string& fallback_dir)
    : system_(system), device_(device), mount_point_(mount_point) {
  // A volume that is already mounted is left alone, so Release will not unmount it.
  if (!mount_point_.empty()) return;
  MountOutcome mounted = MountVolume(system_, device_, fallback_dir);
  output_ = mounted.output;
  if (!mounted.ok) return;
  mount_point_ = mounted.mount_point;
  mounted_here_ = true;
}

TemporaryMount::~TemporaryMount() { Release(); }

bool TemporaryMount::Release() {
  if (!mounted_here_) return true;
  // The flag is cleared before the unmount, so the destructor does not try again after an explicit
  // Release, even a failed one.
  mounted_here_ = false;
  MountOutcome unmounted = UnmountVolume(system_, device_);
  if (!unmounted.ok) output_ = unmounted.output;
  return unmounted.ok;
}

MountOutcome UnmountVolume(const DeviceSystem& system, const std::string& device) {
  MountOutcome outcome;
  ProcessResult udisks = system.RunTool("udisksctl", {"unmount", "-b", device, "--no-user-interaction"}, Merged());
  outcome.output = Said(udisks);
  if (udisks.ok()) {
    outcome.ok = true;
    return outcome;
  }
  // A user's unmount relies on udisksctl alone.
  if (!system.is_root) return outcome;
  // --all-targets: a volume bound to several folders is released from each.
  ProcessResult umount = system.RunTool("umount", {"--all-targets", device}, Merged());
  outcome.output += "\n" + Said(umount);
  outcome.ok = umount.ok();
  return outcome;
}

}  // namespace velmo
