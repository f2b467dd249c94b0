#pragma once
// The stick a command works on: --target MOUNTPOINT or --image FILE, opened, locked for
// its one writer, loaded, and put in order when a build was left half-written.

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

namespace velmo {
struct Session;
class TargetVolume;
class TemporaryMount;
}  // namespace velmo

namespace velmo::cli {

struct TargetOptions {
  std::string mount_point;
  std::string image;
  std::string size;
};

void AddTargetOptions(CLI::App* command, TargetOptions& target, bool with_size);
// Null (with the reason on stderr) when the stick cannot be had. `mount` gets the mount
// made for the command when --target names an offered volume that is not mounted (by
// its device node): it is unmounted when `mount` goes, after the volume.
std::unique_ptr<TargetVolume> OpenTarget(Session& session, const TargetOptions& target, bool create,
                                         std::unique_ptr<TemporaryMount>& mount);

}  // namespace velmo::cli
